// The interface side of the two long host jobs: starting a scan or "Find duplicates", following
// their events, and applying their answers to the state.

import { invoke, listen, shell } from "./bridge";
import { errorText } from "./errors";
import type { JobProgress } from "./record";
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
    default:
      return prev;
  }
}

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const str = (v: unknown) => (typeof v === "string" ? v : "");

const k_scan_events = ["scan:counting", "scan:begin", "scan:progress", "scan:current", "scan:done"];
const k_crc_events = ["crc:begin", "crc:progress", "crc:current"];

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
  // A drop while a job runs is ignored: the interface runs one job at a time.
  offs.push(shell.onDrop((paths) => void startScan(store, paths)));
  return () => offs.forEach((off) => off());
}

/** Scans `paths` with the current options and replaces the results with the answer. */
export async function startScan(store: AppStore, paths: string[]): Promise<void> {
  if (paths.length === 0 || isBusy(store.state)) return;
  store.update({
    scanning: true,
    errorText: "",
    selected: null,
    view: "all",
    scanProgress: { phase: "counting", done: 0, total: 0, file: "" },
  });
  const { recursive, concurrency, thorough, extensions, timeLimit } = store.state.settings;
  try {
    const records = await invoke("scan_paths", {
      paths,
      recursive,
      concurrency,
      thorough,
      extensions,
      timeLimit,
    });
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
    store.update({ results: records, selected: records.length === 1 ? 0 : null });
  } catch (e) {
    store.update({ errorText: errorText(e) });
  } finally {
    store.update({ scanning: false, scanProgress: null });
  }
}

/** "Scan folder": the folder picker, then a scan of the one chosen folder. */
export async function scanFolder(store: AppStore): Promise<void> {
  if (isBusy(store.state)) return;
  let path: unknown;
  try {
    path = await shell.openDialog({ directory: true, title: "Choose a folder to scan" });
  } catch (e) {
    store.setErrorText(errorText(e));
    return;
  }
  if (typeof path === "string" && path !== "") await startScan(store, [path]);
}

/** Asks the host to stop the running scan; the scan then answers what it finished. */
export function cancelScan(): void {
  invoke("cancel_scan").catch(() => undefined);
}

/** Asks the host to stop hashing; the job then answers what it finished. */
export function cancelCrc(): void {
  invoke("cancel_crc").catch(() => undefined);
}

/** Hashes every record without a CRC text, shows the CRC32 column and the duplicates view. */
export async function findDuplicates(store: AppStore): Promise<void> {
  store.closeMenu();
  const { results, settings } = store.state;
  if (results.length === 0 || isBusy(store.state)) return;
  const paths = results.filter((r) => !r.crc).map((r) => r.path);
  store.setErrorText("");
  try {
    if (paths.length > 0) {
      store.update({ crcProgress: { done: 0, total: paths.length, file: "" } });
      const answer = await invoke("compute_crcs", { paths, concurrency: settings.concurrency });
      const crcs = new Map(answer.map((c) => [c.path, c.crc]));
      store.changeRecords((r) => {
        const crc = crcs.get(r.path);
        return crc === undefined ? r : { ...r, crc };
      });
    }
    store.showColumn("crc");
    store.setView("duplicates");
  } catch (e) {
    store.setErrorText(errorText(e));
  } finally {
    if (store.state.crcProgress) store.update({ crcProgress: null });
  }
}
