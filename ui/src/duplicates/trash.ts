// Sends duplicate copies to the trash one at a time, each checked by the host right before it
// moves (same size and time as when hashed, same bytes as the kept copy), and words what stayed.

import { invoke } from "../bridge";
import { errorText } from "../errors";
import type { DuplicateDeletion } from "./sets";

/** A copy that stayed, with the host's reason. */
export interface StayedCopy {
  path: string;
  reason: string;
}

/** What a trash run achieved: the paths that went, and each copy that stayed with its reason. */
export interface TrashOutcome {
  trashed: Set<string>;
  stayed: StayedCopy[];
}

/** How far a run is: copies finished of the total. */
export type TrashProgress = (done: number, total: number) => void;

/**
 * Calls `trash_duplicate` for each distinct path in order, waiting for each answer; never
 * rejects. `stopped` is asked before each copy: once it says so, the rest stay untouched.
 */
export async function trashEach(
  deletions: readonly DuplicateDeletion[],
  compareBytes: boolean,
  progress: TrashProgress = () => undefined,
  stopped: () => boolean = () => false,
): Promise<TrashOutcome> {
  const trashed = new Set<string>();
  const stayed: StayedCopy[] = [];
  const seen = new Set<string>();
  const unique = deletions.filter((d) => !seen.has(d.path) && seen.add(d.path));
  for (const [i, d] of unique.entries()) {
    if (stopped()) break;
    progress(i, unique.length);
    try {
      const { path, keptPath, size, mtime } = d;
      await invoke("trash_duplicate", { path, keptPath, size, mtime, compareBytes });
      trashed.add(d.path);
    } catch (e) {
      stayed.push({ path: d.path, reason: errorText(e) });
    }
  }
  progress(unique.length, unique.length);
  return { trashed, stayed };
}

/**
 * The space the trashed paths really freed: the size of each file all of whose names went, once.
 */
export function freedBytes(
  deletions: readonly DuplicateDeletion[],
  trashed: ReadonlySet<string>,
): number {
  const files = new Map<number | string, { size: number; all: boolean }>();
  for (const d of deletions) {
    const key = d.file ?? d.path;
    const f = files.get(key) ?? { size: d.size, all: true };
    f.all &&= trashed.has(d.path);
    files.set(key, f);
  }
  let bytes = 0;
  for (const f of files.values()) if (f.all) bytes += f.size;
  return bytes;
}

/** How many stayed copies the report names before "and {n} more". */
export const k_named_failures = 10;

/** The report's lines for the copies that stayed, or none when all went. */
export function stayedLines(stayed: readonly StayedCopy[]): string[] {
  const lines = stayed.slice(0, k_named_failures).map((s) => `${s.path} — ${s.reason}`);
  if (stayed.length > k_named_failures) lines.push(`and ${stayed.length - k_named_failures} more`);
  return lines;
}

/** The report's heading for the copies that stayed. */
export function stayedHeading(count: number): string {
  return count === 1 ? "1 copy stayed:" : `${count} copies stayed:`;
}
