// Sends files to the trash one at a time, so each answer is known before the next call.

import { invoke } from "../bridge";

/** What a trash run achieved: the paths that went, and how many calls failed. */
export interface TrashOutcome {
  trashed: Set<string>;
  failed: number;
}

/** Calls `trash_file` for each distinct path in order, waiting for each answer; never rejects. */
export async function trashEach(paths: readonly string[]): Promise<TrashOutcome> {
  const trashed = new Set<string>();
  let failed = 0;
  for (const path of new Set(paths)) {
    try {
      await invoke("trash_file", { path });
      trashed.add(path);
    } catch {
      failed++;
    }
  }
  return { trashed, failed };
}

/** The banner text for failed trash calls, or null when all went. */
export function trashFailureText(failed: number): string | null {
  return failed > 0 ? `${failed} file(s) could not be deleted.` : null;
}
