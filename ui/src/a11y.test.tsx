// The window from the keyboard and for screen readers: sorting from the header, the menu
// buttons, the banner's close button, where the focus goes after an action, and what the live
// region says.

import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "./app";
import { installMockBridge, type MockBridge } from "./bridge_mock";
import type { MediaRecord } from "./record";
import { loadSettings } from "./startup";
import { AppStore } from "./store";
import { record } from "./test_records";

let mock: MockBridge;
beforeEach(() => {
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
  record({ path: "/lib/clip 10.mkv", sizeBytes: 3_000 }),
  record({ path: "/lib/clip 2.mkv", sizeBytes: 1_000 }),
  record({ path: "/other/clip 2.mkv", sizeBytes: 500 }),
];

async function start(results: MediaRecord[] = library()) {
  const store = new AppStore(await loadSettings(), async () => undefined);
  store.replaceResults(results);
  render(<App store={store} />);
  await waitFor(() => expect(store.state.version).toBe("1.0.2"));
  return store;
}

const header = (name: string) => screen.getByRole("columnheader", { name });
const names = () =>
  screen
    .queryAllByRole("row")
    .slice(1)
    .map((r) => within(r).getAllByRole("gridcell")[0]!.textContent);
const live = () => document.querySelector("[aria-live='polite']")!.textContent;
const key = (el: Element, k: string) => fireEvent.keyDown(el, { key: k });

describe("column headers", () => {
  it("are one Tab stop that moves with the arrows and sorts with Enter and Space", async () => {
    const store = await start();
    const stops = screen.getAllByRole("columnheader").filter((h) => h.tabIndex === 0);
    expect(stops).toEqual([header("File")]);
    expect(names()).toEqual(["clip 2.mkv", "clip 2.mkv", "clip 10.mkv"]);
    header("File").focus();
    key(header("File"), "Enter");
    expect(header("File").getAttribute("aria-sort")).toBe("descending");
    expect(names()).toEqual(["clip 10.mkv", "clip 2.mkv", "clip 2.mkv"]);
    key(header("File"), "ArrowRight");
    expect(document.activeElement).toBe(header("Type"));
    key(header("Type"), "End");
    key(document.activeElement!, "ArrowLeft");
    key(document.activeElement!, " ");
    expect(store.state.settings.sortKey).toBe("audio");
    expect(store.state.selected).toBeNull(); // the grid's own keys did not run
    key(document.activeElement!, "ArrowDown");
    expect(document.activeElement).toBe(screen.getByRole("grid"));
  });

  it("show the full path as the File tooltip, and the Folder column tells same names apart", async () => {
    const store = await start();
    store.setSettings({ visible: ["name", "folder"], sortKey: "folder" });
    await waitFor(() => expect(header("Folder")).toBeTruthy());
    const cells = screen
      .queryAllByRole("row")
      .slice(1)
      .map((r) => within(r).getAllByRole("gridcell"));
    expect(cells.map(([file, folder]) => [file!.title, folder!.textContent])).toEqual([
      ["/lib/clip 10.mkv", "/lib"],
      ["/lib/clip 2.mkv", "/lib"],
      ["/other/clip 2.mkv", "/other"],
    ]);
  });
});

describe("menu buttons", () => {
  it("open on Down, move with the arrows, toggle with Enter and close on Escape", async () => {
    const store = await start();
    const button = screen.getByRole("button", { name: "Columns ▾" });
    expect(button.getAttribute("aria-haspopup")).toBe("menu");
    button.focus();
    key(button, "ArrowDown");
    const items = () => screen.getAllByRole("menuitemcheckbox");
    await waitFor(() => expect(document.activeElement).toBe(items()[0]));
    key(items()[0]!, "ArrowUp");
    expect(document.activeElement?.textContent).toBe("CRC32");
    key(document.activeElement!, "Enter");
    expect(store.state.settings.visible).toContain("crc");
    expect(items().at(-1)!.getAttribute("aria-checked")).toBe("true");
    key(document.activeElement!, "Escape");
    expect(screen.queryByRole("menu")).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(button));
  });

  it("close on a press outside and give the focus back after an item is chosen", async () => {
    mock.handlers["shell:save_dialog"] = () => null;
    const store = await start();
    const exp = screen.getByRole("button", { name: "Export ▾" });
    fireEvent.click(exp);
    expect(screen.getByRole("menu", { name: "Export" })).toBeTruthy();
    fireEvent.mouseDown(screen.getByRole("grid"));
    expect(store.state.openMenu).toBe("");

    exp.focus();
    key(exp, "ArrowDown");
    await waitFor(() => expect(document.activeElement?.getAttribute("role")).toBe("menuitem"));
    fireEvent.click(document.activeElement!);
    await waitFor(() => expect(mock.callsOf("shell:save_dialog")).toHaveLength(1));
    await waitFor(() => expect(document.activeElement).toBe(exp));
  });
});

describe("the error banner", () => {
  it("has a close button; the focus does not fall to the page when it goes", async () => {
    const store = await start();
    store.setErrorText("Permission denied (os error 13)");
    const close = await screen.findByRole("button", { name: "Dismiss the message" });
    close.focus();
    fireEvent.click(close);
    expect(store.state.errorText).toBe("");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("grid")));
  });
});

describe("the focus after an action", () => {
  it("stays in Options while the update check runs, so Escape still closes it", async () => {
    let answer: (v: string) => void = () => undefined;
    mock.handlers.check_for_update = () => new Promise<string>((r) => (answer = r));
    const store = await start();
    fireEvent.click(screen.getByRole("button", { name: "Options" }));
    const check = await screen.findByRole("button", { name: "Check for updates" });
    check.focus();
    fireEvent.click(check);
    await waitFor(() => expect(store.state.checkState).toBe("checking"));
    expect(check.getAttribute("aria-disabled")).toBe("true");
    expect(document.activeElement).toBe(check);
    await act(async () => answer('{"version":"1.0.2"}'));
    await waitFor(() => expect(live()).toBe("You're on the latest version."));
    key(document.activeElement!, "Escape");
    expect(store.state.optionsOpen).toBe(false);
  });

  it("goes back into the open dialog when a key finds it on the page", async () => {
    const store = await start();
    store.openOptions();
    await screen.findByRole("dialog");
    (document.activeElement as HTMLElement).blur();
    expect(document.activeElement).toBe(document.body);
    key(document.body, "Escape");
    expect(store.state.optionsOpen).toBe(false);
  });
});

describe("the live region", () => {
  it("says the filter's count, removals and the end of a scan", async () => {
    const store = await start();
    fireEvent.input(screen.getByPlaceholderText("Filter"), { target: { value: "other" } });
    await waitFor(() => expect(live()).toBe("1 of 3 file(s) shown."));
    fireEvent.input(screen.getByPlaceholderText("Filter"), { target: { value: "" } });
    await waitFor(() => expect(live()).toBe("Showing all 3 file(s)."));
    store.removeRecords([0]);
    await waitFor(() => expect(live()).toBe("1 file(s) removed from the list."));
    store.update({
      trashNote: { records: [], bytes: 0, undoing: false, outcome: "Put back 1 file.", stayed: [] },
    });
    await waitFor(() => expect(live()).toBe("Put back 1 file."));
    store.update({ scanning: true });
    await waitFor(() => expect(screen.getByRole("status", { name: "Scan progress" })).toBeTruthy());
    store.update({ scanning: false, scanOutcome: "" });
    await waitFor(() => expect(live()).toBe("Scan finished: 2 file(s)."));
  });
});
