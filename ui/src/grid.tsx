// The results grid: sortable header, virtual rows, fixed or fitted column widths, resize handles,
// and the ARIA grid's keyboard: moving, extending and acting on the selection.

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import {
  columnWidth,
  fitWidths,
  gatherLongest,
  needsOf,
  type ColumnDef,
  type ColumnNeeds,
  type DisplayOrder,
  type TextMeasure,
} from "./columns";
import type { SizeUnits } from "./format";
import { gridKey, type GridCommand, type PickHow } from "./grid_keys";
import { firstWarning, isUnreadable } from "./problems";
import type { MediaRecord } from "./record";
import { movePosition } from "./selection";
import { k_row_height, visibleRange } from "./virtual";

export const k_min_column_width = 48;
// Auto-fit: records measured before the first paint, then per later task.
const k_fit_head = 500;
const k_fit_slice = 2000;

export interface GridProps {
  records: readonly MediaRecord[];
  order: DisplayOrder;
  columns: readonly ColumnDef[];
  /** How the size column writes sizes. */
  units: SizeUnits;
  widths: Readonly<Record<string, number>>;
  autoFit: boolean;
  sortKey: string;
  sortDir: number;
  /** The focused record (keyboard cursor). */
  selected: number | null;
  /** Every selected record; without it, only the focused one counts as selected. */
  selectedSet?: ReadonlySet<number>;
  onSort: (key: string) => void;
  /** A click or a keyboard move landed on the record. */
  onPick: (index: number, how: PickHow) => void;
  /** A key asked for an action on the selection (the focused row for rename and open). */
  onCommand?: (command: Exclude<GridCommand, "open" | "menu">) => void;
  onOpen: (index: number) => void;
  onContext: (index: number, x: number, y: number) => void;
  onSetWidth: (key: string, width: number) => void;
}

let s_scrollbarWidth: number | null = null;
// The body's last measured size: a new grid starts with it and needs no second rendering.
let s_bodyHeight = 400;
let s_bodyWidth = 0;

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

/**
 * Width of a classic vertical scrollbar: 0 where scrollbars overlay the content. Measured once:
 * measuring lays out the whole page, which would add one more layout to every new grid.
 */
export function scrollbarWidth(): number {
  if (s_scrollbarWidth === null) {
    const probe = document.createElement("div");
    probe.style.cssText =
      "position:absolute;top:-10000px;left:-10000px;width:100px;height:100px;overflow-y:scroll;visibility:hidden";
    document.body.appendChild(probe);
    s_scrollbarWidth = Math.max(0, probe.offsetWidth - probe.clientWidth);
    probe.remove();
  }
  return s_scrollbarWidth;
}

export function ResultsGrid(props: GridProps) {
  const { records, order, columns, units, widths, autoFit, sortKey, sortDir, selected } = props;
  const isSelected = (i: number) => (props.selectedSet ? props.selectedSet.has(i) : i === selected);
  const bodyRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const [scrollTop, setScrollTop] = useState(0);
  const [scrollLeft, setScrollLeft] = useState(0);
  const [bodyHeight, setBodyHeight] = useState(s_bodyHeight);
  const [bodyWidth, setBodyWidth] = useState(s_bodyWidth);
  const [needs, setNeeds] = useState<ColumnNeeds | null>(null);
  const sbw = scrollbarWidth();
  const suppressSortClick = useRef(false);

  useLayoutEffect(() => {
    const measure = () => {
      const body = bodyRef.current;
      if (!body) return;
      if (body.clientHeight > 0) setBodyHeight((s_bodyHeight = body.clientHeight));
      if (body.clientWidth > 0) setBodyWidth((s_bodyWidth = body.clientWidth));
    };
    measure();
    window.addEventListener("resize", measure);
    // The body also changes size without the window: the details divider moves.
    const observer =
      typeof ResizeObserver === "function" && bodyRef.current ? new ResizeObserver(measure) : null;
    if (observer && bodyRef.current) observer.observe(bodyRef.current);
    return () => {
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, []);

  // Auto-fit measures the widest texts once per list, column set and unit: the head of the list
  // before the paint, the rest in slices afterwards, widening a column only when a later value
  // needs it. Formatting every value of a long list first would keep the grid off the screen.
  const columnKeys = columns.map((c) => c.key).join();
  useLayoutEffect(() => {
    if (!autoFit) return;
    const measure = gridMeasure(gridRef.current);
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

  // Every new display order starts at the top.
  useLayoutEffect(() => {
    if (bodyRef.current) bodyRef.current.scrollTop = 0;
    setScrollTop(0);
  }, [order]);

  // The focused row stays in view when the keyboard moves it.
  const revealPosition = useRef(-1);
  useLayoutEffect(() => {
    const body = bodyRef.current;
    const p = revealPosition.current;
    revealPosition.current = -1;
    if (!body || p < 0) return;
    const top = p * k_row_height;
    const height = body.clientHeight || bodyHeight;
    let to = body.scrollTop;
    if (top < to) to = top;
    else if (top + k_row_height > to + height) to = top + k_row_height - height;
    if (to !== body.scrollTop) {
      body.scrollTop = to;
      setScrollTop(to);
    }
  });

  const onKeyDown = (e: KeyboardEvent) => {
    const k = gridKey(e);
    if (!k) return;
    e.preventDefault();
    const p = latest.current;
    const focusPos = p.selected === null ? -1 : positionOf(p.order, p.selected);
    if ("move" in k) {
      const page = Math.floor((bodyRef.current?.clientHeight || bodyHeight) / k_row_height);
      const to = movePosition(k.move, focusPos, p.order.length, page);
      const index = to < 0 ? undefined : p.order.at(to);
      if (index === undefined) return;
      revealPosition.current = to;
      p.onPick(index, k.how);
      return;
    }
    if (p.selected === null || focusPos < 0) {
      // Nothing focused: only the commands on the whole shown list mean anything.
      if (k.command === "all") p.onCommand?.("all");
      return;
    }
    if (k.command === "open") p.onOpen(p.selected);
    else if (k.command === "menu") {
      const row = bodyRef.current?.querySelector(`[data-index="${p.selected}"]`);
      const box = row?.getBoundingClientRect();
      p.onPick(p.selected, "context");
      p.onContext(p.selected, Math.round((box?.left ?? 0) + 24), Math.round(box?.bottom ?? 0));
    } else p.onCommand?.(k.command);
  };

  const fixedWidths = columns.map((c) => columnWidth(c, widths));
  const fitted =
    autoFit && needs && needs.needs.length === columns.length
      ? fitWidths(columns, needs, bodyWidth > 0 ? bodyWidth : 0)
      : null;
  const shown = fitted ?? fixedWidths;
  const total = shown.reduce((a, b) => a + b, 0);
  const rowWidth = autoFit ? `max(100%, ${total}px)` : `${total}px`;
  const cellStyle = (i: number) => ({ width: `${shown[i]}px`, flex: "none" });

  const startResize = (e: MouseEvent, col: ColumnDef, startWidth: number) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const move = (ev: MouseEvent) => {
      const width = Math.max(k_min_column_width, startWidth + ev.clientX - startX);
      latest.current.onSetWidth(col.key, width);
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      // The release may land on a header cell: that click must not sort.
      suppressSortClick.current = true;
      setTimeout(() => (suppressSortClick.current = false), 0);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const [first, end] = visibleRange(scrollTop, bodyHeight, order.length);
  const rows = [];
  for (let p = first; p < end; p++) {
    const index = order.at(p)!;
    const rec = records[index];
    if (!rec) continue;
    let cls = "grow";
    if (p % 2 === 1) cls += " odd";
    if (isSelected(index)) cls += " sel";
    if (index === selected) cls += " focus";
    if (isUnreadable(rec)) cls += " failed";
    rows.push(
      <div
        key={p}
        id={`grow-${index}`}
        data-index={index}
        class={cls}
        role="row"
        aria-rowindex={p + 2}
        aria-selected={isSelected(index)}
        style={{ top: `${p * k_row_height}px` }}
        onClick={(e) =>
          latest.current.onPick(
            index,
            e.shiftKey ? "extend" : e.ctrlKey || e.metaKey ? "toggle" : "only",
          )
        }
        onDblClick={() => latest.current.onOpen(index)}
        onContextMenu={(e) => {
          e.preventDefault();
          latest.current.onPick(index, "context");
          latest.current.onContext(index, e.clientX, e.clientY);
        }}
      >
        {columns.map((c, i) => {
          const text = c.value(rec, units);
          const warning = c.key === "name" ? firstWarning(rec) : "";
          return (
            <div key={c.key} class="gcell" role="gridcell" style={cellStyle(i)} title={text}>
              {/* Drawn by the style sheet: the cell's text stays the file name alone. */}
              {warning && <span class="gwarn" title={warning} aria-label={`Warning: ${warning}`} />}
              {text}
            </div>
          );
        })}
      </div>,
    );
  }

  return (
    <div
      class="grid2"
      ref={gridRef}
      role="grid"
      tabIndex={0}
      aria-label="Files"
      aria-multiselectable="true"
      aria-rowcount={order.length + 1}
      aria-activedescendant={
        selected !== null && rows.some((r) => r.props.id === `grow-${selected}`)
          ? `grow-${selected}`
          : undefined
      }
      style={{ "--sbw": `${sbw}px` }}
      onKeyDown={onKeyDown}
    >
      <div class="ghead">
        <div
          class="ghrow"
          role="row"
          aria-rowindex={1}
          style={{ width: rowWidth, transform: `translateX(${-scrollLeft}px)` }}
        >
          {columns.map((c, i) => {
            const mark = c.key === sortKey ? (sortDir === -1 ? " ▼" : " ▲") : "";
            return (
              <div
                key={c.key}
                class="ghcell"
                role="columnheader"
                data-key={c.key}
                style={cellStyle(i)}
                onClick={() => {
                  if (!suppressSortClick.current) latest.current.onSort(c.key);
                }}
              >
                <span class="ghlabel">{c.label}</span>
                {/* Outside the label: a narrow column shortens the label, never the mark. */}
                {mark && <span class="ghmark">{mark}</span>}
                {!autoFit && (
                  <div
                    class="gresizer"
                    aria-hidden="true"
                    onMouseDown={(e) => startResize(e, c, fixedWidths[i]!)}
                    onClick={(e) => e.stopPropagation()}
                  />
                )}
              </div>
            );
          })}
        </div>
      </div>
      <div
        class="gbody"
        ref={bodyRef}
        onScroll={(e) => {
          const el = e.currentTarget;
          setScrollTop(el.scrollTop);
          setScrollLeft(el.scrollLeft);
        }}
      >
        <div class="gsizer" style={{ height: `${order.length * k_row_height}px`, width: rowWidth }}>
          {rows}
        </div>
      </div>
    </div>
  );
}

/** Where record `index` stands in `order`, or -1. */
function positionOf(order: DisplayOrder, index: number): number {
  if (Array.isArray(order)) return order.indexOf(index);
  const full = (order as { full?: () => number[] }).full;
  if (full) return full.call(order).indexOf(index);
  for (let p = 0; p < order.length; p++) if (order.at(p) === index) return p;
  return -1;
}

/** Keeps the web view's own context menu away, except where text is edited. */
export function useSuppressNativeContextMenu(): void {
  useEffect(() => {
    const handler = (e: MouseEvent) => {
      const t = e.target as HTMLElement | null;
      if (t && t.closest("input, textarea, [contenteditable]")) return;
      e.preventDefault();
    };
    document.addEventListener("contextmenu", handler);
    return () => document.removeEventListener("contextmenu", handler);
  }, []);
}
