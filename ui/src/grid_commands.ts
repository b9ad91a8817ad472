// The grid's clicks and keys applied to the main view: selection changes and the actions on the
// selected rows.

import { errorText } from "./errors";
import type { PickHow, GridCommand } from "./grid_keys";
import { copyablePath, copyText } from "./rowActions/actions";
import { pickRow, selectAllShown, toggleIndex } from "./selection";
import type { AppStore } from "./store";

/** A click or keyboard move landed on record `index`. */
export function pickInGrid(store: AppStore, index: number, how: PickHow): void {
  const shown = how === "extend" ? store.shownOrder() : [];
  store.setSelection(pickRow(store.selection, index, how, shown));
}

/** The selected rows' full paths, one a line, in shown order. */
export function selectedPathsText(store: AppStore): string {
  const results = store.state.results;
  return store
    .selectedRows()
    .flatMap((i) => (results[i] ? [copyablePath(results[i])] : []))
    .join("\n");
}

/** Asks to send the selected rows' files to the trash: one row, the single-file dialog. */
export function askTrashSelected(store: AppStore): void {
  const rows = store.selectedRows();
  if (rows.length === 1) store.openDelete(rows[0]!);
  else store.openTrashMany(rows);
}

/** A grid key's action on the selection; failures go to the error banner. */
export async function runGridCommand(
  store: AppStore,
  command: Exclude<GridCommand, "open" | "menu">,
): Promise<void> {
  const focus = store.state.selected;
  switch (command) {
    case "all":
      store.setSelection(selectAllShown(store.selection, store.shownOrder()));
      break;
    case "toggle":
      if (focus !== null) store.setSelection(toggleIndex(store.selection, focus));
      break;
    case "rename":
      if (focus !== null) store.openRename(focus);
      break;
    case "trash":
      askTrashSelected(store);
      break;
    case "copy": {
      try {
        const text = selectedPathsText(store);
        if (text === "") return;
        await copyText(text);
      } catch (e) {
        store.setErrorText(errorText(e));
      }
      break;
    }
  }
}
