// Records that need the user's eye: those with warnings, and files the analyser could not read.

import type { DisplayOrder } from "./display_order";
import type { MediaRecord } from "./record";

/** The first warning of a record; "" for none. */
export function firstWarning(r: MediaRecord): string {
  return r.warnings?.[0] ?? "";
}

/** A file that could not be read or was not recognised: nothing but its name is known. */
export function isUnreadable(r: MediaRecord): boolean {
  return !r.fileType && !r.video && (r.audio?.length ?? 0) === 0;
}

export interface ProblemCounts {
  warned: number;
  unreadable: number;
}

const s_counts = new WeakMap<readonly MediaRecord[], ProblemCounts>();

/** How many records carry warnings and how many could not be analysed (counted once per list). */
export function problemCounts(results: readonly MediaRecord[]): ProblemCounts {
  let counts = s_counts.get(results);
  if (!counts) {
    counts = { warned: 0, unreadable: 0 };
    for (const r of results) {
      if (firstWarning(r)) counts.warned++;
      if (isUnreadable(r)) counts.unreadable++;
    }
    s_counts.set(results, counts);
  }
  return counts;
}

const s_warnedOrders = new WeakMap<DisplayOrder, number[]>();

/** `order` with only the records that carry warnings, in the same order (kept per order). */
export function warnedOnly(order: DisplayOrder, results: readonly MediaRecord[]): number[] {
  let kept = s_warnedOrders.get(order);
  if (!kept) {
    kept = [];
    for (let p = 0; p < order.length; p++) {
      const i = order.at(p)!;
      if (results[i] && firstWarning(results[i])) kept.push(i);
    }
    s_warnedOrders.set(order, kept);
  }
  return kept;
}
