import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "./bridge_mock";
import {
  findDuplicates,
  nextCrcProgress,
  nextScanProgress,
  startScan,
  subscribeJobEvents,
} from "./flows";
import { defaultSettings } from "./settings";
import { AppStore, type ScanProgress } from "./store";
import { record } from "./test_records";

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
        timeLimit: 90,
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
});

describe("findDuplicates", () => {
  it("with every record hashed calls no command, shows CRC32 and the duplicates view", async () => {
    const store = newStore();
    store.update({
      results: [record({ crc: "AAAAAAAA" }), record({ crc: "--------" })],
      openMenu: "cols",
    });
    await findDuplicates(store);
    expect(mock.callsOf("compute_crcs")).toEqual([]);
    expect(store.state.settings.visible).toContain("crc");
    expect(store.state).toMatchObject({ view: "duplicates", openMenu: "", crcProgress: null });
  });

  it("hashes only records without a CRC and applies the texts by path", async () => {
    const store = newStore();
    subscribeJobEvents(store);
    store.update({
      results: [
        record({ path: "/a" }),
        record({ path: "/b", crc: "BBBBBBBB" }),
        record({ path: "/c", crc: "" }),
      ],
    });
    const answer = deferred<unknown>();
    mock.handlers.compute_crcs = () => answer.promise;
    const done = findDuplicates(store);
    expect(mock.callsOf("compute_crcs")).toEqual([{ paths: ["/a", "/c"], concurrency: 4 }]);
    expect(store.state.crcProgress).toEqual({ done: 0, total: 2, file: "" });
    mock.emit("crc:progress", { done: 1, total: 2 });
    expect(store.state.crcProgress).toEqual({ done: 1, total: 2, file: "" });
    answer.resolve([{ path: "/c", crc: "CCCCCCCC" }]); // cancelled after one file
    await done;
    expect(store.state.results.map((r) => r.crc)).toEqual([null, "BBBBBBBB", "CCCCCCCC"]);
    expect(store.state).toMatchObject({ view: "duplicates", crcProgress: null });
  });

  it("on failure keeps the view, columns and CRCs", async () => {
    const store = newStore();
    store.update({ results: [record()] });
    mock.handlers.compute_crcs = () => {
      throw new Error("crc task failed: x");
    };
    await findDuplicates(store);
    expect(store.state).toMatchObject({
      view: "all",
      errorText: "crc task failed: x",
      crcProgress: null,
    });
    expect(store.state.settings.visible).not.toContain("crc");
    expect(store.state.results[0]!.crc).toBeNull();
  });
});
