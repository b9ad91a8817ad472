// Auto-fit: the widths that show each column's widest value and header uncut, and how a window
// too narrow for them shares the shortfall.

import { k_min_column_width, type ColumnDef, type ColumnKey } from "./columns";
import type { SizeUnits } from "./format";
import type { MediaRecord } from "./record";

/** Columns whose texts are never cut to fit a narrow window: numbers, resolution and CRC. */
const k_uncut: ReadonlySet<ColumnKey> = new Set(["size", "dur", "res", "fps", "rate", "crc"]);
/** Side padding of a cell (12 px each side), plus a pixel against rounding. */
export const k_cell_padding = 25;
/** The narrowest the File column gets before the text columns give up width. */
export const k_name_floor = 160;
// How many of a column's longest texts are measured: character count picks the candidates, the
// font decides among them.
const k_candidates = 4;

/** Pixel widths of texts in the grid's fonts. */
export interface TextMeasure {
  cell(text: string): number;
  header(text: string): number;
}

/** Adds `text` to `best`, the `keep` longest distinct texts seen so far, longest first. */
function keepLongest(best: string[], text: string, keep: number): void {
  if (best.length === keep && text.length < best[keep - 1]!.length) return;
  if (best.includes(text)) return;
  let at = best.length;
  while (at > 0 && best[at - 1]!.length < text.length) at--;
  best.splice(at, 0, text);
  if (best.length > keep) best.pop();
}

/** The `keep` longest shown texts of a column, longest first (distinct texts only). */
export function longestTexts(
  col: ColumnDef,
  records: readonly MediaRecord[],
  units: SizeUnits,
  keep = k_candidates,
): string[] {
  const best: string[] = [];
  for (const r of records) keepLongest(best, col.value(r, units), keep);
  return best;
}

/** Per shown column, the longest texts found so far (none for the File column). */
export type LongestByColumn = string[][];

/**
 * Adds records `from` up to `to` to each column's longest texts: a long list is gathered in
 * slices so that the grid can be painted, and stay responsive, before every record is formatted.
 */
export function gatherLongest(
  columns: readonly ColumnDef[],
  records: readonly MediaRecord[],
  units: SizeUnits,
  from: number,
  to: number,
  into: LongestByColumn = columns.map(() => []),
): LongestByColumn {
  const end = Math.min(to, records.length);
  columns.forEach((col, i) => {
    if (col.key === "name") return;
    const best = into[i]!;
    for (let r = from; r < end; r++) keepLongest(best, col.value(records[r]!, units), k_candidates);
  });
  return into;
}

export interface ColumnNeeds {
  /** Per shown column: the width that cuts neither its values nor its header. */
  needs: number[];
  /** Per shown column: the width its header needs alone. */
  headers: number[];
}

/** The widths that neither cut the gathered texts nor the headers (see `columnNeeds`). */
export function needsOf(
  columns: readonly ColumnDef[],
  longest: LongestByColumn,
  measure: TextMeasure,
): ColumnNeeds {
  const headers = columns.map((col) =>
    Math.ceil(measure.header(`${col.label} ▼`) + k_cell_padding),
  );
  const needs = columns.map((col, i) => {
    if (col.key === "name") return Math.max(headers[i]!, k_name_floor);
    let widest = 0;
    for (const text of longest[i] ?? []) widest = Math.max(widest, measure.cell(text));
    return Math.max(headers[i]!, Math.ceil(widest + k_cell_padding));
  });
  return { needs, headers };
}

/**
 * The width each column needs so that neither its widest shown value nor its header (with room
 * for the sort mark) is cut, cell padding included. The File column's own texts are not
 * measured: it takes whatever width is left.
 */
export function columnNeeds(
  columns: readonly ColumnDef[],
  records: readonly MediaRecord[],
  units: SizeUnits,
  measure: TextMeasure,
): ColumnNeeds {
  return needsOf(columns, gatherLongest(columns, records, units, 0, records.length), measure);
}

/**
 * Auto-fit widths for a body `available` pixels wide: every column at its need and the File
 * column taking the rest. When that does not fit, the File column shrinks first (down to
 * `k_name_floor`), then the text columns (down to their header's width); numbers,
 * resolution and CRC keep their need, and a row still too wide scrolls sideways. Without a File
 * column, spare width is shared in proportion to the needs.
 */
export function fitWidths(
  columns: readonly ColumnDef[],
  { needs, headers }: ColumnNeeds,
  available: number,
): number[] {
  const widths = needs.map((w) => Math.max(k_min_column_width, Math.ceil(w)));
  const nameAt = columns.findIndex((c) => c.key === "name");
  const others = widths.reduce((sum, w, i) => (i === nameAt ? sum : sum + w), 0);
  if (nameAt < 0) {
    const spare = available - others;
    if (spare > 0 && others > 0) {
      let given = 0;
      widths.forEach((w, i) => {
        const extra = i === widths.length - 1 ? spare - given : Math.floor((spare * w) / others);
        given += extra;
        widths[i] = w + extra;
      });
    }
    return widths;
  }
  const rest = available - others;
  if (rest >= k_name_floor) {
    widths[nameAt] = rest;
    return widths;
  }
  widths[nameAt] = Math.min(widths[nameAt]!, k_name_floor);
  // Take the shortfall from the text columns, each in proportion to what it can give.
  let short = others + widths[nameAt]! - available;
  const give = columns.map((c, i) =>
    i === nameAt || k_uncut.has(c.key)
      ? 0
      : Math.max(0, widths[i]! - Math.max(k_min_column_width, headers[i] ?? 0)),
  );
  const canGive = give.reduce((a, b) => a + b, 0);
  if (canGive <= 0) return widths;
  const ratio = Math.min(1, short / canGive);
  give.forEach((g, i) => {
    const cut = Math.min(g, Math.ceil(g * ratio), short);
    widths[i] = widths[i]! - cut;
    short -= cut;
  });
  return widths;
}
