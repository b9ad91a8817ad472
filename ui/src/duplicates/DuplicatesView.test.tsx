import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installMockBridge, type MockBridge } from "../bridge_mock";
import { defaultSettings } from "../settings";
import { AppStore } from "../store";
import { trashDuplicates } from "./DuplicateDeleteDialog";
import { DuplicateDeleteDialog } from "./DuplicateDeleteDialog";
import { DuplicatesView } from "./DuplicatesView";
import { makeRecord } from "./test_record";

let mock: MockBridge | null = null;
afterEach(() => {
  cleanup();
  mock?.restore();
  mock = null;
});

const MB = 1_000_000;
const rec = (path: string, crc: string | null, sizeBytes: number) =>
  makeRecord({ path, crc, sizeBytes });

function renderView(
  results = [rec("/m/a.mkv", "AAAAAAAA", 100 * MB), rec("/m/b.mkv", "AAAAAAAA", 100 * MB)],
) {
  const props = { onBack: vi.fn(), onAskDelete: vi.fn(), onError: vi.fn() };
  const view = render(<DuplicatesView results={results} units="decimal" {...props} />);
  return { ...props, view };
}

const summary = (c: Element) => c.querySelector(".dedup-summary")!.textContent;

describe("DuplicatesView", () => {
  it("uses the singular forms for one set of two copies", () => {
    const { view } = renderView();
    expect(summary(view.container)).toBe("1 duplicate set · 1 redundant file · reclaims 100.00 MB");
    screen.getByRole("button", { name: "Delete 1 redundant copy → Recycle Bin" });
    const head = view.container.querySelector(".dgrouphead")!.textContent;
    expect(head).toBe("AAAAAAAA· 2 copies· 100.00 MB each· wastes 100.00 MB");
  });

  it("moves the delete tag and strike-through when another copy is kept; counts stay", () => {
    const results = [
      rec("/m/1.mkv", "AAAAAAAA", 10),
      rec("/m/2.mkv", "AAAAAAAA", 10),
      rec("/m/3.mkv", "AAAAAAAA", 10),
    ];
    const { view, onAskDelete } = renderView(results);
    const rows = () => [...view.container.querySelectorAll(".drow")];
    const tags = () => rows().map((r) => r.querySelector(".dkeep")!.textContent);
    expect(tags()).toEqual(["keep", "delete", "delete"]);
    fireEvent.click(rows()[1]!.querySelector("input")!);
    expect(tags()).toEqual(["delete", "keep", "delete"]);
    expect(rows().map((r) => r.querySelector(".dpath")!.classList.contains("struck"))).toEqual([
      true,
      false,
      true,
    ]);
    expect(summary(view.container)).toBe("1 duplicate set · 2 redundant files · reclaims 20 B");
    fireEvent.click(
      screen.getByRole("button", { name: "Delete 2 redundant copies → Recycle Bin" }),
    );
    expect(onAskDelete).toHaveBeenCalledWith(["/m/1.mkv", "/m/3.mkv"], 20);
  });

  it("says so when there are no sets, and offers no delete button", () => {
    const { view, onBack } = renderView([rec("/m/a", "00000000", 0), rec("/m/b", "00000000", 0)]);
    expect(summary(view.container)).toBe("No duplicate files found (matched by CRC32).");
    expect(screen.queryByRole("button", { name: /Recycle Bin/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "← Back to all files" }));
    expect(onBack).toHaveBeenCalled();
  });

  it("opens and reveals a member, reporting a failure's text", async () => {
    mock = installMockBridge({
      open_file: () => null,
      reveal_file: () => {
        throw new Error("path doesn't exist");
      },
    });
    const { onError } = renderView();
    fireEvent.click(screen.getAllByRole("button", { name: "Open" })[1]!);
    fireEvent.click(screen.getAllByRole("button", { name: "Reveal" })[0]!);
    await waitFor(() => expect(onError).toHaveBeenCalledWith("path doesn't exist"));
    expect(mock.callsOf("open_file")).toEqual([{ path: "/m/b.mkv" }]);
  });
});

describe("DuplicateDeleteDialog", () => {
  it.each([
    ["decimal", "1.20 GB"],
    ["binary", "1.12 GiB"],
  ] as const)("writes the freed size in %s units", (units, size) => {
    const view = render(
      <DuplicateDeleteDialog
        paths={["/a"]}
        bytes={1_200_000_000}
        units={units}
        onClose={vi.fn()}
        onConfirm={vi.fn()}
      />,
    );
    expect(view.container.querySelector(".modal-text b:last-of-type")!.textContent).toBe(size);
  });

  it("asks with the count and size, and closes on Cancel, × and the backdrop", () => {
    const onClose = vi.fn();
    const onConfirm = vi.fn();
    const view = render(
      <DuplicateDeleteDialog
        paths={["/a", "/b"]}
        bytes={1_200_000_000}
        units="decimal"
        onClose={onClose}
        onConfirm={onConfirm}
      />,
    );
    expect(view.container.querySelector(".modal-body")!.textContent).toBe(
      'Send 2 redundant copies to the Recycle Bin, reclaiming 1.20 GB? The copy you marked "keep" in each set stays. You can restore anything from the Recycle Bin.',
    );
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.mouseDown(view.container.querySelector(".modal-backdrop")!);
    fireEvent.mouseDown(view.container.querySelector(".modal")!);
    expect(onClose).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole("button", { name: "Delete 2 to Recycle Bin" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });
});

describe("trashDuplicates", () => {
  it("trashes one path at a time, drops those that went and counts the failure", async () => {
    const store = new AppStore(defaultSettings("id"));
    store.replaceResults([
      rec("/m/keep", "AAAAAAAA", 5),
      rec("/m/x", "AAAAAAAA", 5),
      rec("/m/y", "AAAAAAAA", 5),
      rec("/m/z", "AAAAAAAA", 5),
    ]);
    store.select(0);
    let inFlight = 0;
    mock = installMockBridge({
      trash_file: async ({ path }: { path: string }) => {
        expect(++inFlight).toBe(1);
        await Promise.resolve();
        inFlight--;
        if (path === "/m/y") throw new Error("Error trashing file: busy");
        return null;
      },
    });
    await trashDuplicates(["/m/x", "/m/y", "/m/x", "/m/z"], store);
    expect(mock.callsOf("trash_file")).toEqual([
      { path: "/m/x" },
      { path: "/m/y" },
      { path: "/m/z" },
    ]);
    expect(store.state.results.map((r) => r.path)).toEqual(["/m/keep", "/m/y"]);
    expect(store.state.selected).toBeNull();
    expect(store.state.errorText).toBe("1 file(s) could not be deleted.");
  });

  it("leaves the banner alone when everything went", async () => {
    const store = new AppStore(defaultSettings("id"));
    store.replaceResults([rec("/m/a", "AAAAAAAA", 5), rec("/m/b", "AAAAAAAA", 5)]);
    store.setErrorText("earlier");
    mock = installMockBridge({ trash_file: () => null });
    await trashDuplicates(["/m/b"], store);
    expect(store.state.results.map((r) => r.path)).toEqual(["/m/a"]);
    expect(store.state.errorText).toBe("earlier");
  });
});
