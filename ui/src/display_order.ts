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

// Names and folders: when every text has a natural key, the keys are ordered like the file
// names of other columns (packed prefixes, then whole keys); equal keys are left to the
// collator (letter case, leading zeros), then to the results order. A text only the collator
// can order makes it one comparison sort over all of them.
function naturalOrder(
  records: readonly MediaRecord[],
  key: (r: MediaRecord) => string,
  dir: number,
): number[] {
  const texts = records.map(key);
  const keys = naturalKeys(texts);
  const compare = k_natural.compare;
  if (keys.every((k) => k !== null))
    return prefixBucketOrder(keys as string[], dir, (a, b) => {
      const ta = texts[a]!;
      const tb = texts[b]!;
      return ta === tb ? 0 : compare(ta, tb) * dir;
    });
  return Array.from(records, (_, i) => i).sort(naturalComparator(texts, keys, dir));
}

/** Negative when text `a` comes first: the collator's order, ties by index. */
function naturalComparator(
  texts: readonly string[],
  keys: readonly (string | null)[],
  dir: number,
): (a: number, b: number) => number {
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

// The collator's first-level rank of each printable ASCII character but the digits (letter
// case aside), read from the collator itself, and the rank of a number (after every sign,
// before the letters). Ranks start above the digits' units and stay below 127, so keys pack
// like plain ASCII texts.
const k_digit_unit = 0x01; // "0" .. "9" are 0x01 .. 0x0a in a key
const k_ranks = (() => {
  const ranks = new Uint8Array(128);
  const chars: string[] = [];
  for (let u = 0x20; u < 0x7f; u++) if (u < 0x30 || u > 0x39) chars.push(String.fromCharCode(u));
  const base = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
  chars.sort((x, y) => base.compare(x, y));
  let rank = k_digit_unit + 10;
  let number = 0;
  chars.forEach((c, i) => {
    if (i > 0 && base.compare(chars[i - 1]!, c) !== 0) rank++;
    if (!number && /[a-z]/i.test(c)) number = rank++;
    ranks[c.charCodeAt(0)] = rank;
  });
  return { ranks, number };
})();

// A number's length unit, compared only with other numbers' (it follows the number's rank): its
// count of digits without leading zeros, over a base that keeps lengths up to 110 below 127.
const k_length_unit = 0x10;
const k_longest_number = 0x7000;

/**
 * Each text's natural key: a text whose plain comparison gives the collator's order wherever
 * two keys differ (equal keys leave the order to the collator: letter case, leading zeros);
 * null for a text beyond printable ASCII, which only the collator orders. All keys are written
 * into one buffer and read back in one decode.
 */
export function naturalKeys(texts: readonly string[]): (string | null)[] {
  const { ranks, number } = k_ranks;
  const n = texts.length;
  let capacity = 1024;
  for (let i = 0; i < n; i++) capacity += texts[i]!.length * 2;
  const units = new Uint16Array(capacity);
  const ends = new Int32Array(n);
  let at = 0;
  for (let t = 0; t < n; t++) {
    const text = texts[t]!;
    const start = at;
    for (let i = 0; i < text.length; i++) {
      const u = text.charCodeAt(i);
      if (u < 0x20 || u >= 0x7f) {
        at = start;
        ends[t] = -1;
        break;
      }
      if (u < 0x30 || u > 0x39) {
        units[at++] = ranks[u]!;
        continue;
      }
      // A number: its length without leading zeros, then its digits, compare as its value.
      let end = i;
      while (end < text.length && text.charCodeAt(end) >= 0x30 && text.charCodeAt(end) <= 0x39)
        end++;
      let first = i;
      while (first < end - 1 && text.charCodeAt(first) === 0x30) first++;
      if (end - first > k_longest_number) {
        at = start;
        ends[t] = -1;
        break;
      }
      units[at++] = number;
      units[at++] = k_length_unit + (end - first);
      for (let k = first; k < end; k++) units[at++] = text.charCodeAt(k) - 0x30 + k_digit_unit;
      i = end - 1;
    }
    if (ends[t] !== -1) ends[t] = at;
  }
  const all = new TextDecoder("utf-16le").decode(units.subarray(0, at));
  const keys = new Array<string | null>(n);
  let start = 0;
  for (let t = 0; t < n; t++) {
    if (ends[t] === -1) {
      keys[t] = null;
      continue;
    }
    keys[t] = all.slice(start, ends[t]);
    start = ends[t]!;
  }
  return keys;
}

const k_printable_ascii = /^[\x20-\x7e]*$/;

/**
 * The order of the natural keys of two printable ASCII texts (-1, 0 or 1), walked without
 * building them.
 */
function comparePrintable(a: string, b: string): number {
  const { ranks, number } = k_ranks;
  let i = 0;
  let j = 0;
  for (;;) {
    if (i >= a.length || j >= b.length) return (i < a.length ? 1 : 0) - (j < b.length ? 1 : 0);
    const ca = a.charCodeAt(i);
    const cb = b.charCodeAt(j);
    const digitA = ca >= 0x30 && ca <= 0x39;
    const digitB = cb >= 0x30 && cb <= 0x39;
    if (!digitA || !digitB) {
      const ua = digitA ? number : ranks[ca]!;
      const ub = digitB ? number : ranks[cb]!;
      if (ua !== ub) return ua < ub ? -1 : 1;
      i++;
      j++;
      continue;
    }
    // Two numbers: the one with fewer digits (leading zeros aside) is smaller, else the digits.
    let endA = i;
    while (endA < a.length && isDigit(a.charCodeAt(endA))) endA++;
    let endB = j;
    while (endB < b.length && isDigit(b.charCodeAt(endB))) endB++;
    while (i < endA - 1 && a.charCodeAt(i) === 0x30) i++;
    while (j < endB - 1 && b.charCodeAt(j) === 0x30) j++;
    if (endA - i !== endB - j) return endA - i < endB - j ? -1 : 1;
    for (; i < endA; i++, j++) {
      const da = a.charCodeAt(i);
      const db = b.charCodeAt(j);
      if (da !== db) return da < db ? -1 : 1;
    }
  }
}

function isDigit(u: number): boolean {
  return u >= 0x30 && u <= 0x39;
}

/** The natural key of one text (see `naturalKeys`). */
export function naturalKey(text: string): string | null {
  return naturalKeys([text])[0]!;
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
// into one exact number (ranked with the engine's native sort); a large bucket whose texts go on
// is bucketed again by the next seven units, a small one is ordered by comparing whole texts.
// An ended text packs as 0, and packing stops at the first code unit of 127 or more (packed as
// 127), so the packed order never contradicts the code-unit order.
function prefixBucketOrder(
  keys: readonly string[],
  dir: number,
  tie: (a: number, b: number) => number = () => 0,
): number[] {
  const order = Array.from(keys, (_, i) => i);
  // Ties keep results order.
  const cmp = (a: number, b: number) => {
    const ka = keys[a]!;
    const kb = keys[b]!;
    if (ka < kb) return -dir;
    if (ka > kb) return dir;
    return tie(a, b) || a - b;
  };
  const k_units = 7;
  const k_small_run = 32;
  // Orders order[from, to), whose texts share their first `offset` units, in index order.
  const orderRun = (from: number, to: number, offset: number) => {
    const count = to - from;
    const packed = new Float64Array(count);
    for (let i = 0; i < count; i++) {
      const k = keys[order[from + i]!]!;
      let v = 0;
      let open = true;
      for (let c = offset; c < offset + k_units; c++) {
        const unit = open && c < k.length ? k.charCodeAt(c) : 0;
        // Past a unit of 127 or more the packed value no longer tells texts apart.
        if (unit >= 127) open = false;
        v = v * 128 + Math.min(unit, 127);
      }
      packed[i] = v;
    }
    const ranked = numericRanks(packed, dir);
    const run = order.slice(from, to);
    for (let i = 0; i < count; i++) order[from + i] = run[ranked[i]!]!;
    for (let start = 0; start < count;) {
      const p = packed[ranked[start]!]!;
      let end = start + 1;
      while (end < count && packed[ranked[end]!] === p) end++;
      if (end - start > 1) {
        // Units of 127 or more, or texts that all ended, leave nothing for another pass.
        let further = !packedHasCap(p, k_units) && end - start > k_small_run;
        if (further) {
          further = false;
          for (let i = start; i < end && !further; i++)
            further = keys[order[from + i]!]!.length > offset + k_units;
        }
        if (further) orderRun(from + start, from + end, offset + k_units);
        else {
          const sorted = order.slice(from + start, from + end).sort(cmp);
          for (let i = 0; i < sorted.length; i++) order[from + start + i] = sorted[i]!;
        }
      }
      start = end;
    }
  };
  if (order.length > 1) orderRun(0, order.length, 0);
  return order;
}

/** Whether a packed prefix of `units` units holds a unit packed as 127 (the packing stopped). */
function packedHasCap(packed: number, units: number): boolean {
  for (let c = 0; c < units; c++) {
    if (packed % 128 === 127) return true;
    packed = Math.floor(packed / 128);
  }
  return false;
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
  if (col.natural) {
    // Few comparisons go past the first characters here: compared as they stand, no keys built.
    const texts = records.map((r) => col.sortKey(r) as string);
    const plain = texts.map((t) => k_printable_ascii.test(t));
    const compare = k_natural.compare;
    return (a, b) => {
      const ta = texts[a]!;
      const tb = texts[b]!;
      const byKey = plain[a] && plain[b] ? comparePrintable(ta, tb) : 0;
      if (byKey) return byKey * dir;
      return ta === tb ? a - b : compare(ta, tb) * dir || a - b;
    };
  }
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
