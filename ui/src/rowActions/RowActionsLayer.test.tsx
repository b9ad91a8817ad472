import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "../bridge_mock";
import { makeRecord } from "../duplicates/test_record";
import { detailsText } from "../format";
import { openByDoubleClick } from "./double_click";
import { defaultSettings } from "../settings";
import { AppStore } from "../store";
import { StoreContext } from "../use_store";
import { RowActionsLayer } from "./RowActionsLayer";
import { stemLength } from "./RenameDialog";

let mock: MockBridge;
let store: AppStore;
let clipboard: string[];

beforeEach(() => {
  store = new AppStore(defaultSettings("id"));
  store.replaceResults([
    makeRecord({ path: "/m/a.mkv" }),
    makeRecord({ path: "/m/b.mkv", crc: "1A2B3C4D" }),
  ]);
  clipboard = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (t: string) => void clipboard.push(t) },
  });
});
afterEach(() => {
  cleanup();
  mock?.restore();
});

function show() {
  return render(
    <StoreContext.Provider value={store}>
      <RowActionsLayer />
    </StoreContext.Provider>,
  );
}

const items = () => screen.queryAllByRole("menuitem").map((b) => b.textContent);

describe("context menu", () => {
  it("opens at the clamped position with six items, seven after hashing", () => {
    mock = installMockBridge();
    window.innerWidth = 1000;
    window.innerHeight = 700;
    show();
    act(() => store.openContextMenu(0, 980, 680));
    expect(items()).toEqual([
      "Open",
      "Show in Explorer",
      "Copy path",
      "Copy details",
      "Rename...",
      "Delete to Recycle Bin",
    ]);
    const menu = screen.getByRole("menu");
    expect([menu.style.left, menu.style.top]).toEqual(["790px", "470px"]);
    act(() => store.openContextMenu(1, 10, 10));
    expect(items()).toContain("Copy CRC32");
    expect(items()).toHaveLength(7);
  });

  it.each([
    ["a press outside", () => fireEvent.mouseDown(document.body)],
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["a resize", () => fireEvent(window, new Event("resize"))],
    ["losing focus", () => fireEvent(window, new Event("blur"))],
  ])("closes on %s but not on a press inside", (_name, trigger) => {
    mock = installMockBridge();
    show();
    act(() => store.openContextMenu(0, 10, 10));
    fireEvent.mouseDown(screen.getByRole("menu"));
    expect(store.state.contextMenu).not.toBeNull();
    trigger();
    expect(store.state.contextMenu).toBeNull();
  });

  it("copies the path, the details and the CRC, closing the menu first", async () => {
    mock = installMockBridge();
    show();
    for (const label of ["Copy path", "Copy details", "Copy CRC32"]) {
      act(() => store.openContextMenu(1, 10, 10));
      fireEvent.click(screen.getByRole("menuitem", { name: label }));
      expect(store.state.contextMenu).toBeNull();
    }
    await waitFor(() => expect(clipboard).toHaveLength(3));
    expect(clipboard).toEqual([
      "/m/b.mkv",
      detailsText(store.state.results[1]!, "decimal"),
      "1A2B3C4D",
    ]);
  });

  it("copies the details with sizes in the units the settings choose", async () => {
    mock = installMockBridge();
    store.setSettings({ binaryUnits: true });
    store.changeRecords((r) => ({ ...r, sizeBytes: 1_500_000 }));
    show();
    act(() => store.openContextMenu(0, 10, 10));
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy details" }));
    await waitFor(() => expect(clipboard).toHaveLength(1));
    expect(clipboard[0]!.split("\n")).toContain("Size: 1.43 MiB");
  });

  it("refuses to copy a path whose name was not UTF-8, saying why", async () => {
    mock = installMockBridge();
    store.changeRecords((r, i) =>
      i === 0
        ? { ...r, path: "/films/\uFFFD\uFFFD bytes.mkv", fileName: "\uFFFD\uFFFD bytes.mkv" }
        : r,
    );
    show();
    act(() => store.openContextMenu(0, 10, 10));
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy path" }));
    await waitFor(() =>
      expect(store.state.errorText).toBe(
        "The path of \uFFFD\uFFFD bytes.mkv holds bytes that are not UTF-8 text; it cannot be copied exactly.",
      ),
    );
    expect(clipboard).toEqual([]);
  });

  it("puts a failing command's or clipboard's text into the banner", async () => {
    mock = installMockBridge({
      reveal_file: () => {
        throw new Error("path doesn't exist");
      },
    });
    show();
    act(() => store.openContextMenu(0, 10, 10));
    fireEvent.click(screen.getByRole("menuitem", { name: "Show in Explorer" }));
    await waitFor(() => expect(store.state.errorText).toBe("path doesn't exist"));
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: () => Promise.reject(new Error("Write permission denied.")) },
    });
    act(() => store.openContextMenu(0, 10, 10));
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy path" }));
    await waitFor(() => expect(store.state.errorText).toBe("Write permission denied."));
  });
});

describe("rename dialog", () => {
  it.each([
    ["my_clip.mkv", 7],
    ["archive.tar.gz", 11],
    [".hidden", 7],
    ["noext", 5],
  ])("selects the stem of %s (%i characters)", (name, length) => {
    expect(stemLength(name)).toBe(length);
  });

  it("sends the name as typed and keeps the trimmed name with the host's path", async () => {
    mock = installMockBridge({ rename_file: () => "/m/clip.mkv" });
    store.select(0);
    show();
    act(() => store.openContextMenu(0, 10, 10));
    fireEvent.click(screen.getByRole("menuitem", { name: "Rename..." }));
    const field = screen.getByRole("textbox") as HTMLInputElement;
    expect(field.value).toBe("a.mkv");
    expect(document.activeElement).toBe(field);
    // The stem is selected, the extension is not.
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 1]);
    fireEvent.input(field, { target: { value: "  clip.mkv  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(store.state.renameState).toBeNull());
    expect(mock.callsOf("rename_file")).toEqual([{ from: "/m/a.mkv", newName: "  clip.mkv  " }]);
    expect(store.state.results[0]).toMatchObject({ path: "/m/clip.mkv", fileName: "clip.mkv" });
    expect(store.state.selected).toBe(0);
  });

  it("shows the host's refusal until the next edit, and Escape closes without renaming", async () => {
    mock = installMockBridge({
      rename_file: () => {
        throw new Error('"b.mkv" already exists in this folder.');
      },
    });
    show();
    act(() => store.openRename(0));
    const field = screen.getByRole("textbox");
    fireEvent.input(field, { target: { value: "b.mkv" } });
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    await screen.findByText('"b.mkv" already exists in this folder.');
    expect(store.state.renameState).not.toBeNull();
    fireEvent.input(field, { target: { value: "b.mkvx" } });
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(store.state.renameState).toBeNull();
    expect(store.state.results[0]!.path).toBe("/m/a.mkv");
  });
});

describe("delete dialog", () => {
  it("trashes the file, drops it and clears the selection", async () => {
    mock = installMockBridge({ trash_file: () => null });
    store.select(1);
    show();
    act(() => store.openDelete(1));
    expect(document.querySelector(".modal-body")!.textContent).toBe(
      "Move b.mkv to the Recycle Bin? You can restore it from there.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Delete to Recycle Bin" }));
    expect(store.state.pendingDelete).toBeNull();
    await waitFor(() => expect(store.state.results).toHaveLength(1));
    expect(store.state.results[0]!.path).toBe("/m/a.mkv");
    expect(store.state.selected).toBeNull();
  });

  it("keeps the record and the selection when the trash refuses", async () => {
    mock = installMockBridge({
      trash_file: () => {
        throw new Error("Unable to find or create trash directory");
      },
    });
    store.select(1);
    show();
    act(() => store.openDelete(1));
    fireEvent.click(screen.getByRole("button", { name: "Delete to Recycle Bin" }));
    await waitFor(() =>
      expect(store.state.errorText).toBe("Unable to find or create trash directory"),
    );
    expect(store.state.results).toHaveLength(2);
    expect(store.state.selected).toBe(1);
  });

  it("closes on Cancel without deleting", () => {
    mock = installMockBridge();
    show();
    act(() => store.openDelete(0));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(store.state.pendingDelete).toBeNull();
    expect(mock.calls).toEqual([]);
  });
});

describe("double-click", () => {
  it.each([
    ["play", "open_file"],
    ["reveal", "reveal_file"],
    ["details", null],
  ] as const)("with %s calls %s", async (action, cmd) => {
    mock = installMockBridge({ open_file: () => null, reveal_file: () => null });
    store.setSettings({ doubleClick: action });
    mock.calls.length = 0;
    await openByDoubleClick(store, 1);
    expect(mock.calls.map((c) => c.cmd)).toEqual(cmd ? [cmd] : []);
    if (!cmd) expect(store.state.selected).toBe(1);
  });
});
