// The export menu's action bound to the main view's state.

import { shownColumns } from "../columns";
import { sizeUnits } from "../format";
import type { AppStore } from "../store";
import { exportResults, type ExportFormat } from "./run";

export type { ExportFormat };

/** Closes the menu and exports the results in the grid's display order. */
export async function runExport(store: AppStore, format: ExportFormat): Promise<void> {
  store.closeMenu();
  const { results, settings } = store.state;
  await exportResults(
    format,
    {
      records: results,
      order: store.displayOrder(),
      columns: shownColumns(settings.visible),
      units: sizeUnits(settings),
    },
    (text) => store.setErrorText(text),
  );
}
