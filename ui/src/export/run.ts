// Exporting the results: build the text first, then ask where to put it, then have the host write it.

import { invoke, shell, type FileFilter } from "../bridge";
import { errorText } from "../errors";
import type { ColumnDef } from "../columns";
import type { SizeUnits } from "../format";
import type { MediaRecord } from "../record";
import { csvText, jsonText } from "./text";

export type ExportFormat = "csv" | "json";

/** The export menu's items, in menu order. */
export const k_export_formats: readonly {
  format: ExportFormat;
  label: string;
  /** The item's text while a filter hides some rows. */
  filteredLabel: string;
  defaultName: string;
  filter: { name: string; extensions: string[] };
}[] = [
  {
    format: "csv",
    label: "Export CSV (shown columns)",
    filteredLabel: "Export shown rows as CSV…",
    defaultName: "kestrova-export.csv",
    filter: { name: "CSV", extensions: ["csv"] },
  },
  {
    format: "json",
    label: "Export JSON (full detail)",
    filteredLabel: "Export shown rows as JSON…",
    defaultName: "kestrova-export.json",
    filter: { name: "JSON", extensions: ["json"] },
  },
];

/** What an export reads: the records, the grid's display order, its shown columns and units. */
export interface ExportSource {
  records: readonly MediaRecord[];
  order: readonly number[];
  columns: readonly ColumnDef[];
  units: SizeUnits;
}

/**
 * Exports in the chosen format. A cancelled dialog ends quietly; a failing dialog or write reports
 * its text through `onError`. Nothing happens without records.
 */
export async function exportResults(
  format: ExportFormat,
  src: ExportSource,
  onError: (text: string) => void,
  pickPath: (opts: {
    title: string;
    defaultName: string;
    filters: FileFilter[];
  }) => Promise<string | null> = (opts) => shell.saveDialog(opts),
): Promise<void> {
  if (src.records.length === 0) return;
  const item = k_export_formats.find((f) => f.format === format)!;
  const contents =
    format === "csv"
      ? csvText(src.records, src.order, src.columns, src.units)
      : jsonText(src.records, src.order);
  try {
    const path = await pickPath({
      title: "Export results",
      defaultName: item.defaultName,
      filters: [item.filter],
    });
    if (!path) return;
    await invoke("save_text", { path, contents });
  } catch (e) {
    onError(errorText(e));
  }
}
