// The export menu's action bound to the main view's state.

import { shownColumns } from "../columns";
import { pickSaveFile } from "../dialog_folder";
import { sizeUnits } from "../format";
import type { AppStore } from "../store";
import { exportResults, type ExportFormat } from "./run";

export type { ExportFormat };

/** Which rows an export writes: the grid's shown rows, or only the selected ones among them. */
export type ExportRows = "shown" | "selected";

/**
 * Closes the menu and exports the shown rows (every record unless a filter hides some), or the
 * selected ones, in the grid's display order.
 */
export async function runExport(
  store: AppStore,
  format: ExportFormat,
  rows: ExportRows = "shown",
): Promise<void> {
  store.closeMenu();
  const { results, settings } = store.state;
  const order = rows === "selected" ? store.selectedRows() : store.shownOrder();
  if (order.length === 0) return;
  await exportResults(
    format,
    {
      records: results,
      order,
      columns: shownColumns(settings.visible),
      units: sizeUnits(settings),
    },
    (text) => store.setErrorText(text),
    (opts) => pickSaveFile(store, opts),
  );
}
