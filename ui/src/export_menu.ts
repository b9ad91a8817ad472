// The "Export ▾" menu's entry point. Building the CSV and JSON texts and writing them through the
// save dialog lands here; until then choosing a format only closes the menu.

import type { AppStore } from "./store";

export type ExportFormat = "csv" | "json";

/** Exports the results in display order in the chosen format. */
export async function runExport(store: AppStore, _format: ExportFormat): Promise<void> {
  store.closeMenu();
}
