// The results grid: sortable header, virtual rows, fixed or fitted column widths, resize handles,
// and the ARIA grid's keyboard: moving, extending and acting on the selection. Auto-fit, resizing
// and the keys are hooks of their own (use_auto_fit, use_column_resize, use_grid_keys).

import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { columnWidth, type ColumnDef } from "./columns";
import type { DisplayOrder } from "./display_order";
import type { SizeUnits } from "./format";
import type { GridCommand, PickHow } from "./grid_keys";
import { firstWarning, isUnreadable } from "./problems";
import type { MediaRecord } from "./record";
import { useAutoFit } from "./use_auto_fit";
import { useColumnResize } from "./use_column_resize";
import { useGridKeys } from "./use_grid_keys";
import { k_row_height, visibleRange } from "./virtual";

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

/** The grid body's size, kept up to date as the window or the details divider moves. */
function useBodySize(body: { readonly current: HTMLElement | null }) {
  const [bodyHeight, setBodyHeight] = useState(s_bodyHeight);
  const [bodyWidth, setBodyWidth] = useState(s_bodyWidth);
  useLayoutEffect(() => {
    const measure = () => {
      const el = body.current;
      if (!el) return;
      if (el.clientHeight > 0) setBodyHeight((s_bodyHeight = el.clientHeight));
      if (el.clientWidth > 0) setBodyWidth((s_bodyWidth = el.clientWidth));
    };
    measure();
    window.addEventListener("resize", measure);
    // The body also changes size without the window: the details divider moves.
    const observer =
      typeof ResizeObserver === "function" && body.current ? new ResizeObserver(measure) : null;
    if (observer && body.current) observer.observe(body.current);
    return () => {
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, []);
  return { bodyHeight, bodyWidth };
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
  const { bodyHeight, bodyWidth } = useBodySize(bodyRef);
  const sbw = scrollbarWidth();
  const fitted = useAutoFit({ autoFit, records, columns, units, grid: gridRef, bodyWidth });

  // Every new display order starts at the top.
  useLayoutEffect(() => {
    if (bodyRef.current) bodyRef.current.scrollTop = 0;
    setScrollTop(0);
  }, [order]);

  // The focused row stays in view when the body changes size (the details open below it or
  // their divider moves): looked for among the rows that were in view before the change.
  const seen = useRef<[number, number]>([0, 0]);
  useLayoutEffect(() => {
    const el = bodyRef.current;
    const focus = latest.current.selected;
    if (!el || focus === null) return;
    const [from, to] = seen.current;
    let p = from;
    while (p < to && order.at(p) !== focus) p++;
    if (p >= to) return;
    const top = p * k_row_height;
    let next = el.scrollTop;
    if (top < next) next = top;
    else if (top + k_row_height > next + bodyHeight) next = top + k_row_height - bodyHeight;
    if (next !== el.scrollTop) {
      el.scrollTop = next;
      setScrollTop(el.scrollTop);
    }
  }, [bodyHeight]);

  const onKeyDown = useGridKeys({
    target: latest,
    body: bodyRef,
    bodyHeight,
    onScrolled: setScrollTop,
  });
  const resize = useColumnResize(props.onSetWidth);

  // The header row is one Tab stop: the last focused header (else the sorted one); Left and
  // Right move along it, Enter or Space sorts, Down goes to the rows.
  const [headFocus, setHeadFocus] = useState<string | null>(null);
  const headStop = columns.some((c) => c.key === headFocus)
    ? headFocus
    : (columns.find((c) => c.key === sortKey) ?? columns[0])?.key;
  const onHeadKey = (e: KeyboardEvent) => {
    const cells = [...(gridRef.current?.querySelectorAll<HTMLElement>(".ghcell") ?? [])];
    const at = cells.indexOf(e.currentTarget as HTMLElement);
    const key = (e.currentTarget as HTMLElement).dataset.key;
    const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: cells.length - 1 }[e.key];
    if (e.key === "Enter" || e.key === " ") {
      if (key) latest.current.onSort(key);
    } else if (to !== undefined) {
      cells[Math.max(0, Math.min(cells.length - 1, to))]?.focus();
    } else if (e.key === "ArrowDown") {
      gridRef.current?.focus();
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };

  const fixedWidths = columns.map((c) => columnWidth(c, widths));
  const shown = fitted ?? fixedWidths;
  const total = shown.reduce((a, b) => a + b, 0);
  const rowWidth = autoFit ? `max(100%, ${total}px)` : `${total}px`;
  const cellStyle = (i: number) => ({ width: `${shown[i]}px`, flex: "none" });

  const [first, end] = visibleRange(scrollTop, bodyHeight, order.length);
  // After the effect above has read the rows in view before this rendering.
  useLayoutEffect(() => {
    seen.current = [
      Math.floor(scrollTop / k_row_height),
      Math.min(order.length, Math.ceil((scrollTop + bodyHeight) / k_row_height)),
    ];
  });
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
            <div
              key={c.key}
              class={c.cutStart ? "gcell cutstart" : "gcell"}
              role="gridcell"
              style={cellStyle(i)}
              title={c.tooltip ? c.tooltip(rec) : text}
            >
              {/* Drawn by the style sheet: the cell's text stays the file name alone. */}
              {warning && <span class="gwarn" title={warning} aria-label={`Warning: ${warning}`} />}
              {c.cutStart ? <bdi>{text}</bdi> : text}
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
      onKeyDown={(e) => {
        // Keys on a header cell are the header's own.
        if (e.target === e.currentTarget) onKeyDown(e);
      }}
    >
      <div class="ghead">
        <div
          class="ghrow"
          role="row"
          aria-rowindex={1}
          style={{ width: rowWidth, transform: `translateX(${-scrollLeft}px)` }}
        >
          {columns.map((c, i) => {
            const sorted = c.key === sortKey;
            const mark = sorted ? (sortDir === -1 ? " ▼" : " ▲") : "";
            return (
              <div
                key={c.key}
                class="ghcell"
                role="columnheader"
                data-key={c.key}
                aria-label={c.label}
                aria-sort={sorted ? (sortDir === -1 ? "descending" : "ascending") : "none"}
                tabIndex={c.key === headStop ? 0 : -1}
                title={`Sort by ${c.label}`}
                style={cellStyle(i)}
                onFocus={() => setHeadFocus(c.key)}
                onKeyDown={onHeadKey}
                onClick={() => {
                  if (resize.clickMaySort()) latest.current.onSort(c.key);
                }}
              >
                <span class="ghlabel">{c.label}</span>
                {/* Outside the label: a narrow column shortens the label, never the mark. */}
                {mark && (
                  <span class="ghmark" aria-hidden="true">
                    {mark}
                  </span>
                )}
                {!autoFit && (
                  <div
                    class="gresizer"
                    aria-hidden="true"
                    onMouseDown={(e) => resize.start(e, c.key, fixedWidths[i]!)}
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
