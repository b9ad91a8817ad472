// The context menu's actions on several selected rows.

import { invoke } from "../bridge";
import { stayedLines, type StayedCopy } from "../duplicates/trash";
import { errorText } from "../errors";
import { runExport } from "../export/connected";
import { selectedPathsText } from "../grid_commands";
import { words } from "../platform_words";
import type { AppStore } from "../store";
import { copyText } from "./actions";
import type { ManyAction } from "./menu";

/** Runs a menu action on the selected rows; failures go to the error banner. */
export async function runManyAction(store: AppStore, action: ManyAction): Promise<void> {
  switch (action) {
    case "copyPaths":
      try {
        await copyText(selectedPathsText(store));
      } catch (e) {
        store.setErrorText(errorText(e));
      }
      break;
    case "exportCsv":
      await runExport(store, "csv", "selected");
      break;
    case "exportJson":
      await runExport(store, "json", "selected");
      break;
    case "trashMany":
      store.openTrashMany(store.selectedRows());
      break;
  }
}

/**
 * Sends the files of these records to the trash, one call at a time. The records whose files
 * went leave the list; the others stay, and the banner names them with the host's reasons.
 */
export async function trashRecords(store: AppStore, indices: readonly number[]): Promise<void> {
  const paths = indices.map((i) => store.state.results[i]?.path).filter((p) => p !== undefined);
  const trashed = new Set<string>();
  const failed: StayedCopy[] = [];
  for (const path of new Set(paths)) {
    try {
      await invoke("trash_file", { path });
      trashed.add(path);
    } catch (e) {
      failed.push({ path, reason: errorText(e) });
    }
  }
  // The list may have changed while the host worked: find the records by path.
  const gone: number[] = [];
  store.state.results.forEach((r, i) => trashed.has(r.path) && gone.push(i));
  const went = gone.map((i) => store.state.results[i]!);
  store.removeRecords(gone);
  store.noteTrashed(
    went,
    went.reduce((sum, r) => sum + (r.sizeBytes ?? 0), 0),
  );
  if (failed.length > 0) {
    const lines = stayedLines(failed).join("; ");
    store.setErrorText(
      `${failed.length} file(s) could not be moved to the ${words().trash}: ${lines}`,
    );
  }
}
