// What the row actions do: host commands, the clipboard, and the changes to the results that a
// rename or a delete makes.

import { invoke } from "../bridge";
import { errorText } from "../errors";
import { detailsText, sizeUnits } from "../format";
import type { MediaRecord } from "../record";
import type { RowAction } from "./menu";

/** Puts a text on the system clipboard; rejects with a readable text when it cannot. */
export async function copyText(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) throw new Error("The clipboard is not available.");
  await navigator.clipboard.writeText(text);
}

/**
 * The path to put on the clipboard. A name whose bytes are not UTF-8 reaches the window with
 * U+FFFD in their place, so its path names no file: refused with a text that says why instead
 * of copying a path that does not exist.
 */
export function copyablePath(rec: { readonly path: string; readonly fileName: string }): string {
  if (rec.path.includes("\uFFFD"))
    throw new Error(
      `The path of ${rec.fileName} holds bytes that are not UTF-8 text; it cannot be copied exactly.`,
    );
  return rec.path;
}

/** What the row actions need from the main view. */
export interface RowActionHost {
  readonly state: {
    readonly results: readonly MediaRecord[];
    /** The copied details write sizes in the units this setting selects. */
    readonly settings: { readonly binaryUnits: boolean };
  };
  setErrorText(text: string): void;
  openRename(index: number): void;
  openDelete(index: number): void;
  /** Notes what went to the trash, for the summary with Undo. */
  noteTrashed?(records: MediaRecord[], bytes: number): void;
  /** Changes records in place; the selection stays. */
  changeRecords(change: (r: MediaRecord, index: number) => MediaRecord): void;
  /** Removes records and clears the selection. */
  removeRecords(indices: Iterable<number>): void;
}

/** Runs a context-menu action on the record at `index`; failures go to the error banner. */
export async function runRowAction(host: RowActionHost, action: RowAction, index: number) {
  const rec = host.state.results[index];
  if (!rec) return;
  try {
    switch (action) {
      case "open":
        await invoke("open_file", { path: rec.path });
        break;
      case "reveal":
        await invoke("reveal_file", { path: rec.path });
        break;
      case "copyPath":
        await copyText(copyablePath(rec));
        break;
      case "copyDetails":
        await copyText(detailsText(rec, sizeUnits(host.state.settings)));
        break;
      case "copyCrc":
        if (rec.crc) await copyText(rec.crc);
        break;
      case "rename":
        host.openRename(index);
        break;
      case "trash":
        host.openDelete(index);
        break;
    }
  } catch (e) {
    host.setErrorText(errorText(e));
  }
}

/**
 * Renames the record's file to `name` exactly as typed. On success the record takes the host's
 * new path and the trimmed name, and the answer is null; on refusal the answer is the host's text.
 */
export async function renameRecord(
  host: RowActionHost,
  index: number,
  name: string,
): Promise<string | null> {
  const rec = host.state.results[index];
  if (!rec) return null;
  try {
    const newPath = await invoke("rename_file", { from: rec.path, newName: name });
    const fileName = name.trim();
    const at = indexOfPath(host, index, rec.path);
    host.changeRecords((r, i) => (i === at ? { ...r, path: newPath, fileName } : r));
    return null;
  } catch (e) {
    return errorText(e);
  }
}

/** Sends the record's file to the trash; on success the record leaves the results. */
export async function trashRecord(host: RowActionHost, index: number) {
  const rec = host.state.results[index];
  if (!rec) return;
  try {
    await invoke("trash_file", { path: rec.path });
    const at = indexOfPath(host, index, rec.path);
    if (at >= 0) host.removeRecords([at]);
    host.noteTrashed?.([rec], rec.sizeBytes ?? 0);
  } catch (e) {
    host.setErrorText(errorText(e));
  }
}

// Where the record with `path` is now: the results may have changed while the host worked.
function indexOfPath(host: RowActionHost, index: number, path: string): number {
  const results = host.state.results;
  return results[index]?.path === path ? index : results.findIndex((r) => r.path === path);
}
