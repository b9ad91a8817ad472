import { cleanup, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { installMockBridge } from "./bridge_mock";
import { DuplicateDeleteDialog } from "./duplicates/DuplicateDeleteDialog";
import { loadPlatformWords, useWordsOf } from "./platform_words";
import { DeleteDialog } from "./rowActions/DeleteDialog";
import { menuItems } from "./rowActions/menu";
import { record } from "./test_records";

afterEach(() => {
  cleanup();
  useWordsOf("");
});

const noop = () => undefined;

function texts() {
  const labels = menuItems(record()).map((i) => i.label);
  render(<DeleteDialog fileName="my_clip.mkv" onClose={noop} onConfirm={noop} />);
  const single = document.querySelector(".modal-text")!.textContent;
  cleanup();
  render(
    <DuplicateDeleteDialog
      plan={{
        deletions: [{ path: "/m/b", keptPath: "/m/a", size: 1000, mtime: "1", file: 0 }],
        totalWaste: 1000,
        bytes: 1000,
        files: 1,
        touched: 1,
        skipped: 0,
      }}
      units="decimal"
      onClose={noop}
      onConfirm={noop}
    />,
  );
  const title = document.querySelector(".modal-head")!.textContent;
  const button = screen
    .getAllByRole("button")
    .map((b) => b.textContent)
    .pop();
  return { reveal: labels[1], trash: labels[labels.length - 1], single, title, button };
}

describe("the platform's words", () => {
  it.each([
    [
      "linux",
      {
        reveal: "Show in folder",
        trash: "Move to Trash",
        single: "Move my_clip.mkv to the Trash? You can restore it from there.",
        title: "Move duplicates to Trash?×",
        button: "Move 1 to Trash",
      },
    ],
    [
      "windows",
      {
        reveal: "Show in Explorer",
        trash: "Delete to Recycle Bin",
        single: "Move my_clip.mkv to the Recycle Bin? You can restore it from there.",
        title: "Move duplicates to Recycle Bin?×",
        button: "Delete 1 to Recycle Bin",
      },
    ],
  ])("%s", (platform, expected) => {
    useWordsOf(platform);
    expect(texts()).toEqual(expected);
  });

  it("asks the shell, and keeps the Windows words when it cannot say", async () => {
    const mock = installMockBridge({ "shell:platform": () => "linux" });
    await loadPlatformWords();
    expect(menuItems(record())[1]!.label).toBe("Show in folder");
    delete mock.handlers["shell:platform"];
    await loadPlatformWords();
    expect(menuItems(record())[1]!.label).toBe("Show in Explorer");
    mock.restore();
  });
});
