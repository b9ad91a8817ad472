// The display order: record indices sorted by a column, the whole list or only its first rows.

import { columnByKey, k_columns, k_natural, type ColumnDef } from "./columns";
import type { MediaRecord } from "./record";

/**
 * Record indices in display order: stable sort by the column named `sortKey` (the file name when
 * none matches), ascending for dir 1 and descending for -1. Numbers compare by value, texts by
 * UTF-16 code units, but for the columns sorted as people read them (names, folders).
 */
export function displayOrder(
  records: readonly MediaRecord[],
  sortKey: string,
  sortDir: number,
): number[] {
  const col = columnByKey(sortKey) ?? k_columns[0]!;
  const n = records.length;
  const dir = sortDir === -1 ? -1 : 1;
  if (n === 0) return [];
  if (col.natural) return naturalOrder(records, col.sortKey as (r: MediaRecord) => string, dir);
  const first = col.sortKey(records[0]!);
  return typeof first === "number"
    ? numericOrder(records, col.sortKey as (r: MediaRecord) => number, dir)
    : textOrder(records, col.sortKey as (r: MediaRecord) => string, dir);
}

const k_few_distinct = 1024;

// Names and folders: one comparison sort over precomputed sort keys; equal texts keep their
// results order in both directions.
function naturalOrder(
  records: readonly MediaRecord[],
  key: (r: MediaRecord) => string,
  dir: number,
): number[] {
  const precedes = naturalComparator(records.map(key), dir);
  return Array.from(records, (_, i) => i).sort(precedes);
}

/** Negative when text `a` comes first: the collator's order, ties by index. */
function naturalComparator(
  texts: readonly string[],
  dir: number,
): (a: number, b: number) => number {
  const keys = texts.map(naturalKey);
  const compare = k_natural.compare;
  return (a, b) => {
    const ka = keys[a];
    const kb = keys[b];
    if (ka != null && kb != null && ka !== kb) return ka < kb ? -dir : dir;
    const ta = texts[a]!;
    const tb = texts[b]!;
    return ta === tb ? a - b : compare(ta, tb) * dir || a - b;
  };
}

// The collator's first-level rank of each printable ASCII character (letter case aside), read
// from the collator itself, and the rank of a number (after every sign, before the letters).
const k_ranks = (() => {
  const ranks = new Uint16Array(128);
  const chars: string[] = [];
  for (let u = 0x20; u < 0x7f; u++) if (u < 0x30 || u > 0x39) chars.push(String.fromCharCode(u));
  const base = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
  chars.sort((x, y) => base.compare(x, y));
  let rank = 0x100;
  let number = 0;
  chars.forEach((c, i) => {
    if (i > 0 && base.compare(chars[i - 1]!, c) !== 0) rank += 2;
    if (!number && /[a-z]/i.test(c)) number = rank - 1;
    ranks[c.charCodeAt(0)] = rank;
  });
  return { ranks, number };
})();

/**
 * A text whose plain comparison gives the collator's order wherever two keys differ (equal keys
 * leave the order to the collator: letter case, leading zeros); null for a text beyond
 * printable ASCII, which only the collator orders.
 */
export function naturalKey(text: string): string | null {
  const { ranks, number } = k_ranks;
  const out: number[] = [];
  for (let i = 0; i < text.length; i++) {
    const u = text.charCodeAt(i);
    if (u < 0x20 || u >= 0x7f) return null;
    if (u < 0x30 || u > 0x39) {
      out.push(ranks[u]!);
      continue;
    }
    // A number: its length without leading zeros, then its digits, compare as its value.
    let end = i;
    while (end < text.length && text.charCodeAt(end) >= 0x30 && text.charCodeAt(end) <= 0x39) end++;
    let start = i;
    while (start < end - 1 && text.charCodeAt(start) === 0x30) start++;
    out.push(number, 0x100 + Math.min(end - start, 0xfeff));
    for (let k = start; k < end; k++) out.push(text.charCodeAt(k));
    i = end - 1;
  }
  return String.fromCharCode(...out);
}

// Texts: when the column holds few distinct values (type, codec, audio), rank them and place the
// records with a counting sort; otherwise one comparison sort over the precomputed keys.
function textOrder(records: readonly MediaRecord[], key: (r: MediaRecord) => string, dir: number) {
  const n = records.length;
  const keys = new Array<string>(n);
  for (let i = 0; i < n; i++) keys[i] = key(records[i]!);
  const ranks = new Map<string, number>();
  for (let i = 0; i < n && ranks.size <= k_few_distinct; i++) ranks.set(keys[i]!, 0);
  if (ranks.size <= k_few_distinct) {
    const distinct = [...ranks.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    const last = distinct.length - 1;
    distinct.forEach((k, r) => ranks.set(k, dir === 1 ? r : last - r));
    return placeByRank(
      Uint32Array.from(keys, (k) => ranks.get(k)!),
      distinct.length,
    );
  }
  return prefixBucketOrder(keys, dir);
}

// Many distinct texts (file names): bucket the records by their first seven code units packed
// into one exact number (ranked with the engine's native sort), then compare whole texts only
// inside buckets that share a packed prefix. An ended text packs as 0, and packing stops at the
// first code unit of 127 or more (packed as 127), so the packed order never contradicts the
// code-unit order.
function prefixBucketOrder(keys: readonly string[], dir: number): number[] {
  const n = keys.length;
  const packed = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const k = keys[i]!;
    let v = 0;
    let open = true;
    for (let c = 0; c < 7; c++) {
      const unit = open && c < k.length ? k.charCodeAt(c) : 0;
      // Past a unit of 127 or more the packed value no longer tells texts apart.
      if (unit >= 127) open = false;
      v = v * 128 + Math.min(unit, 127);
    }
    packed[i] = v;
  }
  const order = numericRanks(packed, dir);
  // Inside each run of equal prefixes, order by the whole text; ties keep results order.
  const cmp = (a: number, b: number) => {
    const ka = keys[a]!;
    const kb = keys[b]!;
    if (ka < kb) return -dir;
    if (ka > kb) return dir;
    return a - b;
  };
  for (let start = 0; start < n;) {
    let end = start + 1;
    while (end < n && packed[order[end]!] === packed[order[start]!]) end++;
    if (end - start > 1) {
      const run = order.slice(start, end).sort(cmp);
      for (let i = 0; i < run.length; i++) order[start + i] = run[i]!;
    }
    start = end;
  }
  return order;
}

/** Stable counting sort: record indices ordered by their rank (0 .. count-1). */
function placeByRank(ranks: Uint32Array, count: number): number[] {
  const starts = new Uint32Array(count + 1);
  for (let i = 0; i < ranks.length; i++) starts[ranks[i]! + 1]!++;
  for (let r = 1; r <= count; r++) starts[r]! += starts[r - 1]!;
  const order = new Array<number>(ranks.length);
  for (let i = 0; i < ranks.length; i++) order[starts[ranks[i]!]!++] = i;
  return order;
}

// Numbers: the engine's native typed-array sort ranks the keys, then a counting sort places the
// records by rank, keeping equal keys in results order in both directions.
function numericOrder(
  records: readonly MediaRecord[],
  key: (r: MediaRecord) => number,
  dir: number,
) {
  const n = records.length;
  const keys = new Float64Array(n);
  for (let i = 0; i < n; i++) keys[i] = key(records[i]!) || 0;
  return numericRanks(keys, dir);
}

/** Indices ordered by `keys` (dir 1 ascending, -1 descending), equal keys in index order. */
function numericRanks(keys: Float64Array, dir: number): number[] {
  const n = keys.length;
  const sorted = keys.slice().sort();
  let distinct = 0;
  for (let i = 0; i < n; i++)
    if (i === 0 || sorted[i] !== sorted[i - 1]) sorted[distinct++] = sorted[i]!;
  const ranks = new Uint32Array(n);
  for (let i = 0; i < n; i++) {
    const k = keys[i]!;
    let lo = 0;
    let hi = distinct - 1;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (sorted[mid]! < k) lo = mid + 1;
      else hi = mid;
    }
    ranks[i] = dir === 1 ? lo : distinct - 1 - lo;
  }
  return placeByRank(ranks, distinct);
}

/** Record indices in display order, read by position; a plain array is one. */
export interface DisplayOrder {
  readonly length: number;
  at(position: number): number | undefined;
}

/**
 * The first `count` entries of `displayOrder(records, sortKey, sortDir)`, found in one pass
 * without sorting everything: what the grid shows first.
 */
export function displayHead(
  records: readonly MediaRecord[],
  sortKey: string,
  sortDir: number,
  count: number,
): number[] {
  const col = columnByKey(sortKey) ?? k_columns[0]!;
  const n = records.length;
  const dir = sortDir === -1 ? -1 : 1;
  if (n === 0 || count <= 0) return [];
  const precedes = headComparator(records, col, dir);
  const head: number[] = [];
  for (let i = 0; i < n; i++) {
    // Later indices lose ties, so a record no earlier than the last kept one stays out.
    if (head.length === count && precedes(head[count - 1]!, i) < 0) continue;
    let lo = 0;
    let hi = head.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (precedes(head[mid]!, i) < 0) lo = mid + 1;
      else hi = mid;
    }
    head.splice(lo, 0, i);
    if (head.length > count) head.pop();
  }
  return head;
}

// Negative when record a comes before record b in display order.
function headComparator(
  records: readonly MediaRecord[],
  col: ColumnDef,
  dir: number,
): (a: number, b: number) => number {
  const n = records.length;
  if (col.natural)
    return naturalComparator(
      records.map((r) => col.sortKey(r) as string),
      dir,
    );
  const first = col.sortKey(records[0]!);
  if (typeof first === "number") {
    const keys = new Float64Array(n);
    for (let i = 0; i < n; i++) keys[i] = (col.sortKey(records[i]!) as number) || 0;
    return (a, b) => (keys[a]! < keys[b]! ? -dir : keys[a]! > keys[b]! ? dir : a - b);
  }
  const keys = records.map((r) => col.sortKey(r) as string);
  return (a, b) => (keys[a]! < keys[b]! ? -dir : keys[a]! > keys[b]! ? dir : a - b);
}

/**
 * The display order of `records`, computed in two steps: the first `headSize` positions at once
 * (enough for a screen of rows), the whole order the first time a later position is read or
 * `full()` is called.
 */
export class LazyDisplayOrder implements DisplayOrder {
  private m_full: number[] | null = null;
  private readonly m_head: number[];

  constructor(
    readonly records: readonly MediaRecord[],
    readonly sortKey: string,
    readonly sortDir: number,
    headSize: number,
  ) {
    this.m_head =
      records.length <= headSize * 16
        ? (this.m_full = displayOrder(records, sortKey, sortDir))
        : displayHead(records, sortKey, sortDir, headSize);
  }

  get length(): number {
    return this.records.length;
  }

  /** Whether the whole order has been computed. */
  get complete(): boolean {
    return this.m_full !== null;
  }

  at(position: number): number | undefined {
    if (position >= 0 && position < this.m_head.length) return this.m_head[position];
    return this.full()[position];
  }

  full(): number[] {
    return (this.m_full ??= displayOrder(this.records, this.sortKey, this.sortDir));
  }
}
