// The grid's keyboard as a hook: a key moves the focus (keeping the focused row in view) or asks
// for an action on the selection.

import { useLayoutEffect, useRef } from "preact/hooks";
import type { DisplayOrder } from "./display_order";
import { gridKey, type GridCommand, type PickHow } from "./grid_keys";
import { movePosition } from "./selection";
import { k_row_height } from "./virtual";

/** What the keys act on, read when a key is pressed. */
export interface GridKeyTarget {
  order: DisplayOrder;
  /** The focused record. */
  selected: number | null;
  onPick: (index: number, how: PickHow) => void;
  onCommand?: (command: Exclude<GridCommand, "open" | "menu">) => void;
  onOpen: (index: number) => void;
  onContext: (index: number, x: number, y: number) => void;
}

export interface GridKeysInput {
  /** The latest props, so a key acts on what is shown when it is pressed. */
  target: { readonly current: GridKeyTarget };
  /** The scrolling body that holds the rows. */
  body: { readonly current: HTMLElement | null };
  /** The body's height when it cannot be read from the element. */
  bodyHeight: number;
  /** Called when revealing the focused row scrolls the body. */
  onScrolled: (scrollTop: number) => void;
}

/** The grid's key handler; after a move, the next paint scrolls the focused row into view. */
export function useGridKeys({
  target,
  body,
  bodyHeight,
  onScrolled,
}: GridKeysInput): (e: KeyboardEvent) => void {
  const revealPosition = useRef(-1);
  useLayoutEffect(() => {
    const el = body.current;
    const p = revealPosition.current;
    revealPosition.current = -1;
    if (!el || p < 0) return;
    const top = p * k_row_height;
    const height = el.clientHeight || bodyHeight;
    let to = el.scrollTop;
    if (top < to) to = top;
    else if (top + k_row_height > to + height) to = top + k_row_height - height;
    if (to !== el.scrollTop) {
      el.scrollTop = to;
      onScrolled(to);
    }
  });

  return (e: KeyboardEvent) => {
    const k = gridKey(e);
    if (!k) return;
    e.preventDefault();
    const p = target.current;
    const focusPos = p.selected === null ? -1 : positionOf(p.order, p.selected);
    if ("move" in k) {
      const page = Math.floor((body.current?.clientHeight || bodyHeight) / k_row_height);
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
      const row = body.current?.querySelector(`[data-index="${p.selected}"]`);
      const box = row?.getBoundingClientRect();
      p.onPick(p.selected, "context");
      p.onContext(p.selected, Math.round((box?.left ?? 0) + 24), Math.round(box?.bottom ?? 0));
    } else p.onCommand?.(k.command);
  };
}

/** Where record `index` stands in `order`, or -1. */
function positionOf(order: DisplayOrder, index: number): number {
  if (Array.isArray(order)) return order.indexOf(index);
  const full = (order as { full?: () => number[] }).full;
  if (full) return full.call(order).indexOf(index);
  for (let p = 0; p < order.length; p++) if (order.at(p) === index) return p;
  return -1;
}
