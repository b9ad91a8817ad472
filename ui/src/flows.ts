// The interface side of the two long host jobs: starting a scan or "Find duplicates", following
// their events, and applying their answers to the state.

import { invoke, listen, shell } from "./bridge";
import { pickFolder } from "./dialog_folder";
import { errorText } from "./errors";
import {
  SharedTexts,
  type CrcResult,
  unpackRecords,
  type JobProgress,
  type MediaRecord,
  type RecordBatch,
  type SlowFile,
} from "./record";
import { firstWarning, isUnreadable } from "./problems";
import { beginRun, cancelRun } from "./runs";
import { isBusy, type AppStore, type CrcProgress, type ScanProgress } from "./store";

/** The scan bar's state after one scan event. */
export function nextScanProgress(
  prev: ScanProgress | null,
  event: string,
  payload: unknown,
): ScanProgress | null {
  switch (event) {
    case "scan:counting":
      return { phase: "counting", done: 0, total: 0, file: "" };
    case "scan:begin":
      return { phase: "scanning", done: 0, total: num(payload), file: "" };
    case "scan:progress": {
      const p = payload as JobProgress | null;
      return {
        phase: "scanning",
        done: num(p?.done),
        total: num(p?.total),
        file: prev?.file ?? "",
      };
    }
    case "scan:current":
      return prev
        ? { ...prev, file: str(payload) }
        : { phase: "scanning", done: 0, total: 0, file: str(payload) };
    case "scan:done": {
      const n = num(payload);
      return {
        phase: "finalizing",
        done: n,
        total: prev && prev.total !== 0 ? prev.total : n,
        file: "",
      };
    }
    default:
      return prev;
  }
}

/** The hashing bar's state after one hashing event. */
export function nextCrcProgress(
  prev: CrcProgress | null,
  event: string,
  payload: unknown,
): CrcProgress | null {
  switch (event) {
    case "crc:begin":
      return { done: 0, total: num(payload), file: "" };
    case "crc:progress": {
      const p = payload as JobProgress | null;
      return { done: num(p?.done), total: num(p?.total), file: prev?.file ?? "" };
    }
    case "crc:current":
      return prev ? { ...prev, file: str(payload) } : { done: 0, total: 0, file: str(payload) };
    case "crc:file":
    case "verify:file": {
      // A file still being read after a second: its name with the share read so far.
      const p = payload as SlowFile | null;
      const file = `${str(p?.name)} — ${Math.floor(num(p?.percent))}%`;
      return prev ? { ...prev, file } : { done: 0, total: 0, file };
    }
    default:
      return prev;
  }
}

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const str = (v: unknown) => (typeof v === "string" ? v : "");

const k_scan_events = ["scan:counting", "scan:begin", "scan:progress", "scan:current", "scan:done"];
const k_crc_events = ["crc:begin", "crc:progress", "crc:current", "crc:file", "verify:file"];

/**
 * Subscribes to the scan and hashing events and to drops on the window; the returned function
 * ends every subscription.
 */
export function subscribeJobEvents(store: AppStore): () => void {
  const offs: (() => void)[] = [];
  for (const ev of k_scan_events)
    offs.push(
      listen(ev as "scan:begin", (p) =>
        store.update({ scanProgress: nextScanProgress(store.state.scanProgress, ev, p) }),
      ),
    );
  for (const ev of k_crc_events)
    offs.push(
      listen(ev as "crc:begin", (p) => {
        // Hashing is in progress exactly while a CrcProgress is held: a stray event after the
        // job ended must not bring the bar back.
        if (store.state.crcProgress)
          store.update({ crcProgress: nextCrcProgress(store.state.crcProgress, ev, p) });
      }),
    );
  // A drop while a job runs is ignored: the interface runs one job at a time. A plain drop
  // replaces the list, a drop with Ctrl held adds to it (the shell reads the key).
  offs.push(
    shell.onDrop(
      (paths, add) => void startScan(store, paths, add ? "add" : "replace", "the dropped items"),
    ),
  );
  return () => offs.forEach((off) => off());
}

/** The last component of a path, for the texts that name a folder. */
function folderName(path: string): string {
  const parts = path.split(/\/+/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? path;
}

/** The status line's word on a finished scan; "" when the results say it all. */
export function scanOutcomeText(
  found: number,
  total: number,
  cancelled: boolean,
  where: string,
): string {
  if (cancelled && found < total) return `Scan cancelled: ${found} of ${total} files analyzed.`;
  if (found === 0) return `No media files were found in ${where}.`;
  return "";
}

/** "replace": the answer becomes the list; "add": its records join the list, each path once. */
export type ScanMode = "replace" | "add";

/**
 * Scans `paths` with the current options; the answer replaces the results or joins them.
 * `where` names what was scanned in the status line ("the dropped items"); by default the
 * folder name.
 */
export async function startScan(
  store: AppStore,
  paths: string[],
  mode: ScanMode = "replace",
  where?: string,
): Promise<void> {
  if (paths.length === 0 || isBusy(store.state)) return;
  const run = beginRun("scan");
  if (mode === "replace") store.select(null);
  store.rememberScan(paths, mode, where);
  store.update({
    scanning: true,
    errorText: "",
    scanOutcome: "",
    warningsOnly: false,
    view: "all",
    ...(mode === "replace" ? { trashNote: null } : {}),
    scanProgress: { phase: "counting", done: 0, total: 0, file: "" },
    scanStats: { startedAt: Date.now(), begunAt: null, problems: 0 },
  });
  const { recursive, concurrency, thorough, extensions, remember, timeLimit } =
    store.state.settings;
  // The records arrive in batches while the scan runs: each batch's rows join the grid as soon
  // as every file listed before them has arrived, so rows only ever add at the end.
  store.beginLiveRows(mode);
  const arrived = new ArrivingRecords();
  const stops = [
    listen("scan:records", (batch) => {
      if (!arrived.add(batch)) return;
      const stats = store.state.scanStats;
      if (stats && stats.problems !== arrived.problems)
        store.update({ scanStats: { ...stats, problems: arrived.problems } });
      store.showArrived(arrived.ready());
    }),
    listen("scan:begin", () => {
      const stats = store.state.scanStats;
      if (stats) store.update({ scanStats: { ...stats, begunAt: Date.now() } });
    }),
  ];
  try {
    const answer = await invoke("scan_paths", {
      paths,
      recursive,
      concurrency,
      thorough,
      extensions,
      remember,
      timeLimit,
      stream: true,
    });
    const records =
      answer && !Array.isArray(answer) && "streamed" in answer
        ? arrived.take(answer.streamed)
        : unpackRecords(answer);
    const prev = store.state.scanProgress;
    store.update({
      scanProgress: {
        phase: "finalizing",
        done: records.length,
        total: prev && prev.total !== 0 ? prev.total : records.length,
        file: "",
      },
    });
    // Let the "Building results" state reach the screen before the grid is rebuilt.
    await store.frames(2);
    const total = store.state.scanProgress?.total ?? records.length;
    store.finishLiveRows(records);
    if (mode === "replace" && records.length === 1) store.select(0);
    store.update({
      scanOutcome: scanOutcomeText(
        records.length,
        total,
        run.signal.aborted,
        where ?? folderName(paths[0]!),
      ),
    });
  } catch (e) {
    store.update({ errorText: errorText(e) });
  } finally {
    run.end();
    stops.forEach((stop) => stop());
    store.endLiveRows();
    store.update({ scanning: false, scanProgress: null, scanStats: null });
  }
}

/**
 * A scan's records gathered from its `scan:records` batches, put back in listing order. The
 * records with no gap before them in the listing are ready to show.
 */
export class ArrivingRecords {
  private byIndex: (MediaRecord | undefined)[] = [];
  private count = 0;
  private readyCount = 0;
  private shared = new SharedTexts();
  /** How many of the arrived records had warnings or could not be read. */
  problems = 0;

  /** Takes one batch; true when the ready records grew. */
  add(batch: RecordBatch | null): boolean {
    if (!batch || !Array.isArray(batch.rows) || !Array.isArray(batch.at)) return false;
    const records = unpackRecords(batch, this.shared);
    for (let k = 0; k < records.length; k++) {
      const index = batch.at[k];
      if (!Number.isInteger(index) || index! < 0 || this.byIndex[index!] !== undefined) continue;
      const r = records[k]!;
      this.byIndex[index!] = r;
      this.count++;
      if (isUnreadable(r) || firstWarning(r) !== "") this.problems++;
    }
    const before = this.readyCount;
    while (this.byIndex[this.readyCount] !== undefined) this.readyCount++;
    return this.readyCount > before;
  }

  /** The records from the first file of the listing up to the first one still missing. */
  ready(): MediaRecord[] {
    return this.byIndex.slice(0, this.readyCount) as MediaRecord[];
  }

  /** Every record in listing order; fails when fewer than the `expected` count arrived. */
  take(expected: number): MediaRecord[] {
    if (this.count !== expected)
      throw new Error(`The scan's results did not all arrive (${this.count} of ${expected}).`);
    // A cancelled scan leaves gaps where files were never started.
    const records = this.byIndex.filter((r): r is MediaRecord => r !== undefined);
    this.byIndex = [];
    this.count = 0;
    this.readyCount = 0;
    this.shared = new SharedTexts();
    return records;
  }
}

/**
 * "Scan folder" (the answer replaces the list) or "Add folder…" (it joins the list): the folder
 * picker, then a scan of the one chosen folder.
 */
export async function scanFolder(store: AppStore, mode: ScanMode = "replace"): Promise<void> {
  if (isBusy(store.state)) return;
  let path: unknown;
  try {
    const title = mode === "add" ? "Choose a folder to add" : "Choose a folder to scan";
    path = await pickFolder(store, title);
  } catch (e) {
    store.setErrorText(errorText(e));
    return;
  }
  if (typeof path === "string" && path !== "") await startScan(store, [path], mode);
}

/** Asks the host to stop the running scan; the scan then answers what it finished. */
export function cancelScan(): void {
  cancelRun("scan");
}

/**
 * Asks the host to stop hashing (the job then answers what it finished), or, while copies go to
 * the trash, to stop checking: the copy being checked and those after it stay.
 */
export function cancelCrc(): void {
  cancelRun("hashing");
  cancelRun("trash");
}

/** The CRCs the records already hold, with the size and time their files had then. */
export function knownCrcs(results: readonly MediaRecord[]): CrcResult[] {
  const known: CrcResult[] = [];
  for (const r of results)
    if (r.crc && r.hashedSize !== undefined && r.hashedMtime)
      known.push({ path: r.path, crc: r.crc, size: r.hashedSize, mtime: r.hashedMtime });
  return known;
}

/**
 * Asks the host for the duplicate sets of every record (it hashes what can have a copy, all of
 * it with "Hash every file", and reuses the CRCs of unchanged files), fills the CRC column with
 * what it hashed, and shows the sets in the duplicates view.
 */
export async function findDuplicates(store: AppStore): Promise<void> {
  store.closeMenu();
  const { results, settings } = store.state;
  if (results.length === 0 || isBusy(store.state)) return;
  store.setErrorText("");
  const run = beginRun("hashing");
  try {
    store.update({ crcProgress: { done: 0, total: 0, file: "" }, stayedCopies: [] });
    const answer = await invoke("find_duplicates", {
      paths: results.map((r) => r.path),
      concurrency: settings.concurrency,
      hashAll: settings.hashAllFiles,
      known: knownCrcs(results),
    });
    const hashed = new Map(answer.hashed.map((c) => [c.path, c]));
    if (hashed.size > 0)
      store.changeRecords((r) => {
        const c = hashed.get(r.path);
        return c === undefined ? r : { ...r, crc: c.crc, hashedSize: c.size, hashedMtime: c.mtime };
      });
    store.update({ duplicateSets: answer.sets });
    store.showColumn("crc");
    store.setView("duplicates");
  } catch (e) {
    store.setErrorText(errorText(e));
  } finally {
    run.end();
    if (store.state.crcProgress) store.update({ crcProgress: null });
  }
}
