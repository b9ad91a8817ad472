// Finding and acting on files in the whole view: the filter field, the grid's keyboard, several
// rows at once, and adding a folder to the list.

import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "./app";
import { runExport } from "./export/connected";
import { installMockBridge, type MockBridge } from "./bridge_mock";
import type { MediaRecord } from "./record";
import { loadSettings } from "./startup";
import { AppStore } from "./store";
import { record, video } from "./test_records";

let mock: MockBridge;
let clipboard: string[];
beforeEach(() => {
  clipboard = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (t: string) => void clipboard.push(t) },
  });
  mock = installMockBridge({
    load_settings: () => "null",
    save_settings: () => null,
    media_extensions: () => ["mkv"],
    "shell:version": () => "1.0.2",
    "shell:set_title": () => null,
  });
});
afterEach(() => {
  cleanup();
  mock.restore();
});

const library = () => [
  record({ path: "/lib/cafe.mkv", video: video({ codec: "HEVC", codecId: "hvc1" }) }),
  record({ path: "/lib/Caféine.mkv" }),
  record({ path: "/lib/beach.mkv" }),
  record({ path: "/lib/alps.mkv" }),
  record({ path: "/lib/dune.mkv" }),
];

async function start(results: MediaRecord[] = library()) {
  const store = new AppStore(await loadSettings(), async () => undefined);
  store.replaceResults(results);
  render(<App store={store} />);
  await waitFor(() => expect(store.state.version).toBe("1.0.2"));
  return store;
}

const grid = () => screen.getByRole("grid");
const rows = () => screen.queryAllByRole("row").slice(1);
const names = () => rows().map((r) => within(r).getAllByRole("gridcell")[0]!.textContent);
const selectedNames = () =>
  rows()
    .filter((r) => r.getAttribute("aria-selected") === "true")
    .map((r) => within(r).getAllByRole("gridcell")[0]!.textContent);
const press = (key: string, mods: { ctrlKey?: boolean; shiftKey?: boolean } = {}) =>
  fireEvent.keyDown(grid(), { key, ...mods });
const filterField = () => screen.getByPlaceholderText("Filter") as HTMLInputElement;
const count = () => document.querySelector(".count")!.textContent;

describe("filter", () => {
  it("shows the matching rows sorted, counts them, and Escape brings every row back", async () => {
    await start();
    fireEvent.keyDown(document, { key: "f", ctrlKey: true });
    expect(document.activeElement).toBe(filterField());
    fireEvent.input(filterField(), { target: { value: "CAFE" } });
    expect(names()).toEqual(["cafe.mkv", "Caféine.mkv"]);
    expect(count()).toBe("2 of 5 file(s)");
    fireEvent.input(filterField(), { target: { value: "cafe hevc" } });
    expect(names()).toEqual(["cafe.mkv"]);
    fireEvent.keyDown(filterField(), { key: "Escape" });
    expect(filterField().value).toBe("");
    expect(names()).toHaveLength(5);
    expect(count()).toBe("5 file(s)");
  });

  it("drops hidden rows from the selection and renames the first shown row after Down, F2", async () => {
    const store = await start();
    fireEvent.click(rows()[0]!);
    fireEvent.click(rows()[1]!, { ctrlKey: true }); // alps, beach
    fireEvent.input(filterField(), { target: { value: "beach" } });
    expect([...store.state.selectedSet]).toEqual([2]);
    fireEvent.input(filterField(), { target: { value: "dune" } });
    expect(store.state.selectedSet.size).toBe(0);
    expect(store.state.selected).toBeNull();
    fireEvent.keyDown(filterField(), { key: "ArrowDown" });
    expect(document.activeElement).toBe(grid());
    expect(selectedNames()).toEqual(["dune.mkv"]);
    press("F2");
    expect(store.state.renameState).toMatchObject({ index: 4, name: "dune.mkv" });
  });

  it("names the export items after the shown rows and writes only them", async () => {
    mock.handlers["shell:save_dialog"] = () => "/out/x.json";
    mock.handlers.save_text = () => null;
    await start();
    fireEvent.input(filterField(), { target: { value: "caf" } });
    fireEvent.click(screen.getByText("Export ▾"));
    expect(screen.getAllByRole("menuitem").map((m) => m.textContent)).toEqual([
      "Export shown rows as CSV…",
      "Export shown rows as JSON…",
    ]);
    fireEvent.click(screen.getByText("Export shown rows as JSON…"));
    await waitFor(() => expect(mock.callsOf("save_text")).toHaveLength(1));
    const written = JSON.parse(mock.callsOf("save_text")[0].contents);
    expect(written.map((r: MediaRecord) => r.fileName)).toEqual(["cafe.mkv", "Caféine.mkv"]);
  });
});

describe("keyboard", () => {
  it("moves, extends and selects all, keeping the focused row's details", async () => {
    const store = await start();
    grid().focus();
    press("ArrowDown");
    expect(selectedNames()).toEqual(["alps.mkv"]);
    press("End");
    expect(selectedNames()).toEqual(["dune.mkv"]);
    press("ArrowUp", { shiftKey: true });
    press("ArrowUp", { shiftKey: true });
    expect(selectedNames()).toEqual(["cafe.mkv", "Caféine.mkv", "dune.mkv"]);
    expect(store.state.results[store.state.selected!]!.fileName).toBe("cafe.mkv");
    expect(screen.getByLabelText("General").textContent).toContain("/lib/cafe.mkv");
    press("Home");
    expect(selectedNames()).toEqual(["alps.mkv"]);
    press("a", { ctrlKey: true });
    expect(selectedNames()).toHaveLength(5);
    expect(grid().getAttribute("aria-activedescendant")).toBe("grow-3");
  });

  it("copies the selected paths, asks once before trashing several, and trashes them", async () => {
    const trashed: string[] = [];
    mock.handlers.trash_file = ({ path }: { path: string }) => void trashed.push(path);
    const store = await start();
    grid().focus();
    fireEvent.click(rows()[1]!);
    fireEvent.click(rows()[3]!, { shiftKey: true }); // beach, cafe, Café noir
    press("c", { ctrlKey: true });
    await waitFor(() =>
      expect(clipboard).toEqual(["/lib/beach.mkv\n/lib/cafe.mkv\n/lib/Caféine.mkv"]),
    );
    press("Delete");
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Delete 3 files to Recycle Bin?");
    expect(
      within(dialog)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual(["beach.mkv", "cafe.mkv", "Caféine.mkv"]);
    expect(document.activeElement?.textContent).toBe("Cancel");
    fireEvent.click(within(dialog).getByText("Delete 3 files to Recycle Bin"));
    await waitFor(() => expect(store.state.results).toHaveLength(2));
    expect(trashed).toEqual(["/lib/beach.mkv", "/lib/cafe.mkv", "/lib/Caféine.mkv"]);
    expect(names()).toEqual(["alps.mkv", "dune.mkv"]);
    expect(store.state.selectedSet.size).toBe(0);
    expect(document.activeElement).toBe(grid());
  });

  it("keeps the records whose trashing failed and says how many", async () => {
    mock.handlers.trash_file = ({ path }: { path: string }) => {
      if (path.includes("cafe")) throw new Error("denied");
    };
    const store = await start();
    act(() => store.openTrashMany([2, 0, 3]));
    fireEvent.click(screen.getByText("Delete 3 files to Recycle Bin"));
    await waitFor(() => expect(store.state.results).toHaveLength(3));
    expect(store.state.results.map((r) => r.fileName)).toEqual([
      "cafe.mkv",
      "Caféine.mkv",
      "dune.mkv",
    ]);
    expect(store.state.errorText).toBe(
      "1 file(s) could not be moved to the Recycle Bin: /lib/cafe.mkv — denied",
    );
  });

  it("opens the menu for several rows at the focused row with the Menu key", async () => {
    await start();
    fireEvent.click(rows()[0]!);
    press("ArrowDown", { shiftKey: true });
    press("ContextMenu");
    const items = screen.getAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual([
      "Copy paths",
      "Export selected as CSV…",
      "Export selected as JSON…",
      "Delete 2 files to Recycle Bin",
    ]);
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0]!, { key: "ArrowUp" });
    expect(document.activeElement).toBe(items[3]);
    fireEvent.click(items[3]!);
    expect(screen.getByRole("dialog").getAttribute("aria-label")).toBe(
      "Delete 2 files to Recycle Bin?",
    );
  });

  it("a single row's menu stays the usual one; Escape in a dialog closes it and Tab stays inside", async () => {
    const store = await start();
    fireEvent.click(rows()[0]!);
    fireEvent.keyDown(grid(), { key: "F10", shiftKey: true });
    expect(screen.getAllByRole("menuitem")[0]!.textContent).toBe("Open");
    fireEvent.keyDown(document, { key: "Escape" });
    grid().focus();
    press("Delete");
    const dialog = screen.getByRole("dialog");
    const buttons = within(dialog).getAllByRole("button");
    expect(document.activeElement?.textContent).toBe("Cancel");
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement?.textContent).toBe("Delete to Recycle Bin");
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement).toBe(buttons[0]); // × wraps round
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(document.activeElement?.textContent).toBe("Delete to Recycle Bin");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(store.state.pendingDelete).toBeNull();
    expect(document.activeElement).toBe(grid());
  });
});

describe("Add folder", () => {
  it("adds the scanned records after the list, each path once", async () => {
    mock.handlers["shell:open_dialog"] = () => "/more";
    mock.handlers.scan_paths = () => [
      record({ path: "/lib/alps.mkv", sizeBytes: 99 }),
      record({ path: "/more/zebra.mkv" }),
      record({ path: "/more/zebra.mkv" }),
    ];
    const store = await start();
    fireEvent.click(screen.getByText("Add folder…"));
    await waitFor(() => expect(store.state.results).toHaveLength(6));
    expect(mock.callsOf("shell:open_dialog")).toEqual([
      { directory: true, title: "Choose a folder to add" },
    ]);
    expect(store.state.results.map((r) => r.path).slice(-2)).toEqual([
      "/lib/dune.mkv",
      "/more/zebra.mkv",
    ]);
    expect(store.state.results[3]!.sizeBytes).toBe(0);
    expect(count()).toBe("6 file(s)");
  });
});

describe("finding the list's files again", () => {
  it("opens the folder picker where the last one went and scans the same folders again", async () => {
    const picks = ["/media/films/2024", "/media/films/2023"];
    mock.handlers["shell:open_dialog"] = () => picks.shift() ?? null;
    mock.handlers.scan_paths = ({ paths }: { paths: string[] }) =>
      paths.map((p) => record({ path: `${p}/clip.mkv` }));
    const store = await start([]);
    fireEvent.click(screen.getByText("Scan folder"));
    await waitFor(() => expect(store.state.results).toHaveLength(1));
    fireEvent.click(screen.getByText("Add folder…"));
    await waitFor(() => expect(store.state.results).toHaveLength(2));
    expect(mock.callsOf("shell:open_dialog").map((c) => c.folder)).toEqual([
      undefined,
      "/media/films",
    ]);
    expect(store.state.settings.lastFolder).toBe("/media/films");

    fireEvent.click(screen.getByText("Scan again"));
    await waitFor(() => expect(mock.callsOf("scan_paths")).toHaveLength(3));
    expect(mock.callsOf("scan_paths")[2].paths).toEqual(["/media/films/2024", "/media/films/2023"]);
    // F5 does the same and never reloads the page.
    const f5 = fireEvent.keyDown(document, { key: "F5" });
    expect(f5).toBe(false);
    await waitFor(() => expect(mock.callsOf("scan_paths")).toHaveLength(4));
  });

  it("counts the selected rows and their size in the status line", async () => {
    const store = await start();
    store.changeRecords((r, i) => ({ ...r, sizeBytes: 1_000_000 * (i + 1) }));
    const selection = () => document.querySelector(".countsel")?.textContent;
    fireEvent.click(rows()[0]!);
    expect(selection()).toBeUndefined();
    fireEvent.click(rows()[2]!, { shiftKey: true });
    // alps, beach, cafe: the 4th, 3rd and 1st records.
    expect(selection()).toBe("· 3 selected, 8.00 MB");
  });

  it("exports the Folder column as the full path", async () => {
    mock.handlers["shell:save_dialog"] = () => "/out/x.csv";
    mock.handlers.save_text = () => null;
    const store = await start([record({ path: "/lib/a,b.mkv", fileName: "a,b.mkv" })]);
    store.setSettings({ visible: ["name", "folder"] });
    await runExport(store, "csv");
    expect(mock.callsOf("save_text")[0].contents).toBe('File,Path\r\n"a,b.mkv","/lib/a,b.mkv"');
    expect(mock.callsOf("shell:save_dialog")[0].folder).toBeUndefined();
    expect(store.state.settings.lastFolder).toBe("/out");
  });
});
