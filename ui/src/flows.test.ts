import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installMockBridge, type MockBridge } from "./bridge_mock";
import {
  cancelScan,
  findDuplicates,
  scanOutcomeText,
  nextCrcProgress,
  nextScanProgress,
  startScan,
  subscribeJobEvents,
} from "./flows";
import { defaultSettings } from "./settings";
import { AppStore, type ScanProgress } from "./store";
import { record } from "./test_records";
import type { MediaRecord } from "./record";

let mock: MockBridge;
beforeEach(() => {
  mock = installMockBridge({ save_settings: () => null });
});
afterEach(() => mock.restore());

const newStore = () => new AppStore(defaultSettings("id"), async () => undefined);

/** A promise whose resolution the test controls. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

/** A `scan:records` batch of these records at these listing indices. */
function batchOf(recs: MediaRecord[], at: number[]) {
  const layout = Object.keys(recs[0]!);
  const rows = recs.map((r) => layout.map((k) => (r as unknown as Record<string, unknown>)[k]));
  return { layout, rows, at };
}

describe("scan events", () => {
  const scanning: ScanProgress = { phase: "scanning", done: 3, total: 10, file: "a.mkv" };
  it.each<[ScanProgress | null, string, unknown, ScanProgress]>([
    [scanning, "scan:counting", null, { phase: "counting", done: 0, total: 0, file: "" }],
    [null, "scan:begin", 7, { phase: "scanning", done: 0, total: 7, file: "" }],
    [scanning, "scan:progress", { done: 4, total: 10 }, { ...scanning, done: 4 }],
    [
      null,
      "scan:progress",
      { done: 1, total: 2 },
      { phase: "scanning", done: 1, total: 2, file: "" },
    ],
    [scanning, "scan:current", "b.mkv", { ...scanning, file: "b.mkv" }],
    [null, "scan:current", "b.mkv", { phase: "scanning", done: 0, total: 0, file: "b.mkv" }],
    [scanning, "scan:done", 4, { phase: "finalizing", done: 4, total: 10, file: "" }],
    [
      { ...scanning, total: 0 },
      "scan:done",
      4,
      { phase: "finalizing", done: 4, total: 4, file: "" },
    ],
  ])("%j + %s %j", (prev, ev, payload, next) => {
    expect(nextScanProgress(prev, ev, payload)).toEqual(next);
  });

  it("applies hashing events the same way", () => {
    expect(nextCrcProgress(null, "crc:begin", 5)).toEqual({ done: 0, total: 5, file: "" });
    expect(
      nextCrcProgress({ done: 1, total: 5, file: "x" }, "crc:progress", { done: 2, total: 5 }),
    ).toEqual({ done: 2, total: 5, file: "x" });
    expect(nextCrcProgress(null, "crc:current", "y")).toEqual({ done: 0, total: 0, file: "y" });
  });
});

describe("scan outcomes", () => {
  it.each([
    [0, 0, false, "No media files were found in clips."],
    [0, 5, true, "Scan cancelled: 0 of 5 files analyzed."],
    [8, 14, true, "Scan cancelled: 8 of 14 files analyzed."],
    [14, 14, true, ""],
    [3, 3, false, ""],
  ])("%i found of %i, cancelled %s: %j", (found, total, cancelled, text) => {
    expect(scanOutcomeText(found, total, cancelled, "clips")).toBe(text);
  });

  it("names the folder, or the dropped items, and counts a cancelled scan", async () => {
    const store = newStore();
    subscribeJobEvents(store);
    mock.handlers.scan_paths = () => [];
    await startScan(store, ["/home/me/clips/"]);
    expect(store.state.scanOutcome).toBe("No media files were found in clips.");
    mock.emit("shell:drop", { kind: "drop", paths: ["/a", "/b"] });
    await vi.waitFor(() =>
      expect(store.state.scanOutcome).toBe("No media files were found in the dropped items."),
    );
    const answer = deferred<unknown>();
    mock.handlers.scan_paths = () => answer.promise;
    mock.handlers.cancel_scan = () => null;
    const done = startScan(store, ["/x"]);
    expect(store.state.scanOutcome).toBe("");
    mock.emit("scan:begin", 14);
    cancelScan();
    answer.resolve(Array.from({ length: 8 }, () => record()));
    await done;
    expect(store.state.scanOutcome).toBe("Scan cancelled: 8 of 14 files analyzed.");
  });
});

describe("startScan", () => {
  it("sends the current options, shows finalizing from scan:done, then replaces the results", async () => {
    const store = newStore();
    subscribeJobEvents(store);
    store.setSettings({ recursive: false, concurrency: 3, extensions: ["mkv"], timeLimit: 90 });
    store.update({ results: [record()], selected: 0, view: "duplicates", errorText: "old" });
    const answer = deferred<unknown>();
    mock.handlers.scan_paths = () => answer.promise;
    const done = startScan(store, ["/a", "/b"]);
    expect(store.state).toMatchObject({
      scanning: true,
      selected: null,
      view: "all",
      errorText: "",
    });
    expect(mock.callsOf("scan_paths")).toEqual([
      {
        paths: ["/a", "/b"],
        recursive: false,
        concurrency: 3,
        thorough: false,
        extensions: ["mkv"],
        remember: true,
        timeLimit: 90,
        stream: true,
      },
    ]);
    mock.emit("scan:begin", 2);
    mock.emit("scan:current", "x.mkv");
    mock.emit("scan:done", 2);
    expect(store.state.scanProgress).toEqual({ phase: "finalizing", done: 2, total: 2, file: "" });
    expect(store.state.results).toHaveLength(1); // old results stay until the answer
    const recs = [record({ fileName: "p" }), record({ fileName: "q" })];
    answer.resolve(recs);
    await done;
    expect(store.state).toMatchObject({
      results: recs,
      selected: null,
      scanning: false,
      scanProgress: null,
    });
  });

  it("gathers the records sent while scanning, in listing order, and checks their count", async () => {
    const batch = (recs: MediaRecord[], at: number[]) => {
      const layout = Object.keys(recs[0]!);
      const rows = recs.map((r) => layout.map((k) => (r as unknown as Record<string, unknown>)[k]));
      return { layout, rows, at };
    };
    const [a, b, c] = ["a", "b", "c"].map((fileName) =>
      record({ fileName, path: `/m/${fileName}` }),
    );
    const store = newStore();
    const answer = deferred<unknown>();
    mock.handlers.scan_paths = () => answer.promise;
    const done = startScan(store, ["/m"]);
    // Two workers: the batches come as files finish.
    mock.emit("scan:records", batch([b!], [1]));
    mock.emit("scan:records", batch([c!, a!], [2, 0]));
    answer.resolve({ streamed: 3 });
    await done;
    expect(store.state.results.map((r) => r.fileName)).toEqual(["a", "b", "c"]);
    expect(store.state.results[0]).toEqual(a);

    // A batch lost on the way: what arrived stays and the shortfall is said.
    const short = deferred<unknown>();
    mock.handlers.scan_paths = () => short.promise;
    const again = startScan(store, ["/m"]);
    mock.emit("scan:records", batch([a!], [0]));
    short.resolve({ streamed: 2 });
    await again;
    expect(store.state.results).toEqual([a]);
    expect(store.state.errorText).toBe("The scan's results did not all arrive (1 of 2).");
    // Batches of an earlier scan do not leak into the next.
    mock.handlers.scan_paths = () => ({ streamed: 0 });
    await startScan(store, ["/m"]);
    expect(store.state.results).toEqual([]);
  });

  it("shows rows as they arrive, in listing order, only ever adding at the end", async () => {
    const recs = "abcde".split("").map((n) => record({ fileName: n, path: `/m/${n}` }));
    const store = newStore();
    const old = [record({ path: "/old/1" }), record({ path: "/old/2" })];
    store.update({ results: old });
    const answer = deferred<unknown>();
    mock.handlers.scan_paths = () => answer.promise;
    const done = startScan(store, ["/m"]);
    const shown = () => store.shownOrder().map((i) => store.state.results[i]!.path);
    // Until the first rows: the old list, dimmed and out of reach.
    expect(store.state).toMatchObject({ results: old, staleResults: true });
    // "b" came before "a": it waits for it.
    mock.emit("scan:records", batchOf([recs[1]!], [1]));
    expect(store.state).toMatchObject({ results: old, staleResults: true });
    mock.emit("scan:records", batchOf([recs[0]!, recs[3]!], [0, 3]));
    expect(store.state.staleResults).toBe(false);
    expect(shown()).toEqual(["/m/a", "/m/b"]);
    // The user picks a row while the scan runs; later rows do not move it.
    store.select(1);
    const grid = store.gridOrder();
    mock.emit("scan:records", batchOf([recs[2]!], [2]));
    // The grid keeps its order object, so it keeps its scroll position.
    expect(store.gridOrder()).toBe(grid);
    expect([grid.at(0), grid.at(2), grid.length]).toEqual([0, 2, 4]);
    expect(shown()).toEqual(["/m/a", "/m/b", "/m/c", "/m/d"]);
    // Cancelled: "e" was never analysed; what arrived is the list, the pick stays.
    store.update({ settings: { ...store.state.settings, sortKey: "name", sortDir: -1 } });
    answer.resolve({ streamed: 4 });
    await done;
    expect(store.state.results.map((r) => r.path)).toEqual(["/m/a", "/m/b", "/m/c", "/m/d"]);
    expect(store.state.selected).toBe(1);
    // After the scan the chosen sort applies again.
    expect(shown()).toEqual(["/m/d", "/m/c", "/m/b", "/m/a"]);
  });

  it("adds arriving rows after the list in its order, each path once", async () => {
    const store = newStore();
    const old = ["/z", "/y"].map((path) => record({ path, fileName: path.slice(1) }));
    store.update({ results: old });
    const answer = deferred<unknown>();
    mock.handlers.scan_paths = () => answer.promise;
    const done = startScan(store, ["/m"], "add");
    expect(store.state.staleResults).toBe(false);
    const fresh = [record({ path: "/y", fileName: "y" }), record({ path: "/a", fileName: "a" })];
    mock.emit("scan:records", batchOf(fresh, [0, 1]));
    const shown = () => store.shownOrder().map((i) => store.state.results[i]!.path);
    expect(shown()).toEqual(["/y", "/z", "/a"]);
    answer.resolve({ streamed: 2 });
    await done;
    expect(store.state.results.map((r) => r.path)).toEqual(["/z", "/y", "/a"]);
  });

  it("selects the only record of a one-file scan", async () => {
    const store = newStore();
    mock.handlers.scan_paths = () => [record()];
    await startScan(store, ["/x"]);
    expect(store.state.selected).toBe(0);
  });

  it("keeps the old results on failure and shows the text", async () => {
    const store = newStore();
    const old = [record(), record()];
    store.update({ results: old, selected: 1 });
    mock.handlers.scan_paths = () => {
      throw new Error("scan task failed: boom");
    };
    await startScan(store, ["/x"]);
    expect(store.state).toMatchObject({
      results: old,
      selected: null,
      errorText: "scan task failed: boom",
      scanning: false,
    });
  });

  it("ignores an empty path list, and a drop while busy", async () => {
    const store = newStore();
    subscribeJobEvents(store);
    await startScan(store, []);
    store.update({ crcProgress: { done: 0, total: 1, file: "" } });
    mock.emit("shell:drop", { kind: "drop", paths: ["/x"] });
    expect(mock.callsOf("scan_paths")).toEqual([]);
  });

  it("starts one scan with every dropped path", async () => {
    const store = newStore();
    subscribeJobEvents(store);
    mock.handlers.scan_paths = () => [];
    mock.emit("shell:drop", { kind: "drop", paths: ["/f1", "/f2", "/f3"] });
    expect(mock.callsOf("scan_paths").map((a) => a.paths)).toEqual([["/f1", "/f2", "/f3"]]);
  });

  it.each([
    [false, ["/new.mkv"]],
    [true, ["/old.mkv", "/new.mkv"]],
  ])("a drop with Ctrl held (%s) adds to the list, without it replaces", async (add, paths) => {
    const store = newStore();
    subscribeJobEvents(store);
    store.update({ results: [record({ path: "/old.mkv" })] });
    mock.handlers.scan_paths = () => [record({ path: "/new.mkv" })];
    mock.emit("shell:drop", { kind: "drop", paths: ["/drop"], add });
    await vi.waitFor(() => expect(store.state.scanning).toBe(false));
    await vi.waitFor(() => expect(store.state.results.map((r) => r.path)).toEqual(paths));
  });
});

describe("findDuplicates", () => {
  const set = {
    crc: "AAAAAAAA",
    size: 500,
    waste: 500,
    members: [
      { path: "/s1", mtime: "1", otherNames: [] },
      { path: "/s2", mtime: "1", otherNames: [] },
    ],
    keep: { first: "/s1", original: "/s1", shortest: "/s1", oldest: "/s1", newest: "/s2" },
  };

  it("asks the host for the sets with the CRCs held, follows hashing, applies what it hashed", async () => {
    const store = newStore();
    subscribeJobEvents(store);
    store.update({
      results: [
        record({ path: "/s1" }),
        record({ path: "/s2", crc: "AAAAAAAA", hashedSize: 500, hashedMtime: "1" }),
        record({ path: "/u", crc: "--------" }), // unreadable: nothing to reuse
      ],
      openMenu: "cols",
    });
    const answer = deferred<unknown>();
    mock.handlers.find_duplicates = () => answer.promise;
    const done = findDuplicates(store);
    expect(mock.callsOf("find_duplicates")).toEqual([
      {
        paths: ["/s1", "/s2", "/u"],
        concurrency: 4,
        hashAll: false,
        known: [{ path: "/s2", crc: "AAAAAAAA", size: 500, mtime: "1" }],
      },
    ]);
    mock.emit("crc:begin", 1);
    mock.emit("crc:file", { name: "s1", percent: 42.7 });
    expect(store.state.crcProgress).toEqual({ done: 0, total: 1, file: "s1 — 42%" });
    answer.resolve({
      sets: [set],
      hashed: [{ path: "/s1", crc: "AAAAAAAA", size: 500, mtime: "1" }],
    });
    await done;
    expect(store.state.results.map((r) => r.crc)).toEqual(["AAAAAAAA", "AAAAAAAA", "--------"]);
    expect(store.state.results[0]).toMatchObject({ hashedSize: 500, hashedMtime: "1" });
    expect(store.state.duplicateSets).toEqual([set]);
    expect(store.state.settings.visible).toContain("crc");
    expect(store.state).toMatchObject({ view: "duplicates", openMenu: "", crcProgress: null });
  });

  it("passes Hash every file on", async () => {
    const store = newStore();
    store.update({ settings: { ...store.state.settings, hashAllFiles: true } });
    store.update({ results: [record({ path: "/a" })] });
    mock.handlers.find_duplicates = () => ({ sets: [], hashed: [] });
    await findDuplicates(store);
    expect(mock.callsOf("find_duplicates")[0]).toMatchObject({ hashAll: true });
    expect(store.state.view).toBe("duplicates");
  });

  it("on failure keeps the view, columns and CRCs", async () => {
    const store = newStore();
    store.update({ results: [record()] });
    mock.handlers.find_duplicates = () => {
      throw new Error("crc task failed: x");
    };
    await findDuplicates(store);
    expect(store.state).toMatchObject({
      view: "all",
      errorText: "crc task failed: x",
      crcProgress: null,
      duplicateSets: [],
    });
    expect(store.state.settings.visible).not.toContain("crc");
    expect(store.state.results[0]!.crc).toBeNull();
  });
});
