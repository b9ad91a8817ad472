// The grid's selection: a set of record indices, the focused row (whose details show) and the
// anchor that Shift extends a range from. Positions are places in the shown order.

export interface Selection {
  /** Selected record indices. */
  readonly set: ReadonlySet<number>;
  /** The focused record (keyboard cursor, details), or null. */
  readonly focus: number | null;
  /** Where a Shift range starts, or null. */
  readonly anchor: number | null;
}

export const k_no_selection: Selection = { set: new Set(), focus: null, anchor: null };

/** Only `index` selected and focused: a plain click or arrow move. */
export function selectOnly(index: number): Selection {
  return { set: new Set([index]), focus: index, anchor: index };
}

/** Ctrl+click: `index` joins or leaves the selection and becomes the focus and the anchor. */
export function toggleIndex(sel: Selection, index: number): Selection {
  const set = new Set(sel.set);
  if (set.has(index)) set.delete(index);
  else set.add(index);
  return { set, focus: index, anchor: index };
}

/**
 * Shift+click or Shift+arrow: every shown row from the anchor to `index` (both included),
 * nothing else; without an anchor (or one no longer shown) the range starts at `index`.
 */
export function extendTo(sel: Selection, index: number, shown: readonly number[]): Selection {
  const to = shown.indexOf(index);
  if (to < 0) return sel;
  const anchor = sel.anchor !== null && shown.includes(sel.anchor) ? sel.anchor : index;
  const from = shown.indexOf(anchor);
  const set = new Set<number>();
  for (let p = Math.min(from, to); p <= Math.max(from, to); p++) set.add(shown[p]!);
  return { set, focus: index, anchor };
}

/** Ctrl+A: every shown row; the focus stays where it was if that row is shown. */
export function selectAllShown(sel: Selection, shown: readonly number[]): Selection {
  const focus = sel.focus !== null && shown.includes(sel.focus) ? sel.focus : (shown[0] ?? null);
  return { set: new Set(shown), focus, anchor: sel.anchor ?? focus };
}

/** The selection limited to the rows in `shown` (a filter hid the others). */
export function keepShown(sel: Selection, shown: ReadonlySet<number>): Selection {
  const set = new Set([...sel.set].filter((i) => shown.has(i)));
  const keep = (i: number | null) => (i !== null && shown.has(i) ? i : null);
  if (set.size === sel.set.size && keep(sel.focus) === sel.focus && keep(sel.anchor) === sel.anchor)
    return sel;
  return { set, focus: keep(sel.focus), anchor: keep(sel.anchor) };
}

/** The selected record indices in shown order. */
export function selectedInOrder(sel: Selection, shown: readonly number[]): number[] {
  if (sel.set.size === 0) return [];
  return shown.filter((i) => sel.set.has(i));
}

export type MoveKey = "ArrowUp" | "ArrowDown" | "PageUp" | "PageDown" | "Home" | "End";

/**
 * The shown position a key moves the focus to, from position `from` (-1 when nothing is focused)
 * among `count` rows, with `page` rows per screen.
 */
export function movePosition(key: MoveKey, from: number, count: number, page: number): number {
  if (count === 0) return -1;
  const step = Math.max(1, page - 1);
  let to: number;
  switch (key) {
    case "ArrowUp":
      to = from < 0 ? 0 : from - 1;
      break;
    case "ArrowDown":
      to = from + 1;
      break;
    case "PageUp":
      to = from < 0 ? 0 : from - step;
      break;
    case "PageDown":
      to = (from < 0 ? 0 : from) + step;
      break;
    case "Home":
      to = 0;
      break;
    case "End":
      to = count - 1;
      break;
  }
  return Math.min(count - 1, Math.max(0, to));
}

/** The selection after a click or move of kind `how` lands on `index`. */
export function pickRow(
  sel: Selection,
  index: number,
  how: "only" | "toggle" | "extend" | "focus" | "context",
  shown: readonly number[],
): Selection {
  switch (how) {
    case "only":
      return selectOnly(index);
    case "toggle":
      return toggleIndex(sel, index);
    case "extend":
      return extendTo(sel, index, shown);
    case "focus":
      return { ...sel, focus: index };
    case "context":
      return sel.set.has(index) ? { ...sel, focus: index } : selectOnly(index);
  }
}
