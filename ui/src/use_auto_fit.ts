// The grid's auto-fit as a hook: its texts measured in the grid's own fonts, the widest values
// gathered a slice at a time, and the widths fitted to the body.

import { useLayoutEffect, useState } from "preact/hooks";
import { fitWidths, gatherLongest, needsOf, type ColumnNeeds, type TextMeasure } from "./auto_fit";
import type { ColumnDef } from "./columns";
import type { SizeUnits } from "./format";
import type { MediaRecord } from "./record";

// Records measured before the first paint, then per later task.
const k_fit_head = 500;
const k_fit_slice = 2000;

/** Texts measured on a canvas in the fonts of the grid's cells and headers. */
let s_canvas: CanvasRenderingContext2D | null | undefined;

function gridMeasure(grid: HTMLElement | null): TextMeasure {
  const ctx = (s_canvas ??= document.createElement("canvas").getContext("2d"));
  const cell = grid?.querySelector(".gcell") ?? grid;
  const head = grid?.querySelector(".ghcell") ?? grid;
  const fontOf = (el: Element | null | undefined) => (el ? getComputedStyle(el).font : "");
  const cellFont = fontOf(cell);
  const headFont = fontOf(head);
  // Setting a canvas font is costly (WebKit parses it and looks the font up): set it only when
  // it changes, and measure each text once per font.
  let current = "";
  const known = new Map<string, number>();
  const width = (font: string, text: string) => {
    // Without a canvas (or a font), a generous estimate per character.
    if (!ctx || !font) return text.length * 8;
    const key = `${font === cellFont ? "c" : "h"}${text}`;
    let w = known.get(key);
    if (w === undefined) {
      if (font !== current) ctx.font = current = font;
      w = ctx.measureText(text).width;
      known.set(key, w);
    }
    return w;
  };
  return { cell: (t) => width(cellFont, t), header: (t) => width(headFont, t) };
}

/**
 * Resolves the grid's fonts for text measuring ahead of the first list: the first use of each
 * font on a canvas costs tens of milliseconds (the family list is looked up), which would
 * otherwise delay the first results. Measured on a hidden stand-in of the grid.
 */
export function warmGridMeasure(): void {
  const probe = document.createElement("div");
  probe.className = "grid2";
  probe.style.cssText = "position:absolute;top:-10000px;left:-10000px;visibility:hidden";
  probe.innerHTML = '<div class="ghcell">0</div><div class="gcell">0</div>';
  document.body.appendChild(probe);
  const measure = gridMeasure(probe);
  measure.header("0");
  measure.cell("0");
  probe.remove();
}

export interface AutoFitInput {
  /** Off: no measuring, and no fitted widths. */
  autoFit: boolean;
  records: readonly MediaRecord[];
  columns: readonly ColumnDef[];
  units: SizeUnits;
  /** The grid element, whose cells give the fonts. */
  grid: { readonly current: HTMLElement | null };
  /** The body's inner width, which the columns share. */
  bodyWidth: number;
}

/**
 * The fitted width of each column, or null while auto-fit is off or nothing is measured yet.
 * The widest texts are measured once per list, column set and unit: the head of the list before
 * the paint, the rest in slices afterwards, widening a column only when a later value needs it.
 * Formatting every value of a long list first would keep the grid off the screen.
 */
export function useAutoFit({
  autoFit,
  records,
  columns,
  units,
  grid,
  bodyWidth,
}: AutoFitInput): number[] | null {
  const [needs, setNeeds] = useState<ColumnNeeds | null>(null);
  const columnKeys = columns.map((c) => c.key).join();
  useLayoutEffect(() => {
    if (!autoFit) return;
    const measure = gridMeasure(grid.current);
    const longest = gatherLongest(columns, records, units, 0, k_fit_head);
    let shown = needsOf(columns, longest, measure);
    setNeeds(shown);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const slice = (from: number) => {
      gatherLongest(columns, records, units, from, from + k_fit_slice, longest);
      const next = needsOf(columns, longest, measure);
      if (next.needs.some((w, i) => w !== shown.needs[i])) setNeeds((shown = next));
      if (from + k_fit_slice < records.length)
        timer = setTimeout(() => slice(from + k_fit_slice), 0);
    };
    if (records.length > k_fit_head) timer = setTimeout(() => slice(k_fit_head), 0);
    return () => clearTimeout(timer);
  }, [autoFit, records, columnKeys, units]);
  return autoFit && needs && needs.needs.length === columns.length
    ? fitWidths(columns, needs, bodyWidth > 0 ? bodyWidth : 0)
    : null;
}
