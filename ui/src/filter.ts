// The toolbar filter: which records match the typed words. Each word must occur, ignoring case
// and accents, somewhere in the record's searchable text (name, path, container, codec names,
// resolution, bit depth, audio and subtitle languages, subtitle titles, warnings), in any of its
// spellings (filter_terms: "h265" finds H.265/HEVC, "eng" finds English tracks; a two-letter
// language code finds only languages).

import { expands, languageMark, needlesOf } from "./filter_terms";
import { resolutionText } from "./format";
import type { MediaRecord } from "./record";

const k_marks = /\p{M}/gu;

/** Lower case without accents: "Été" and "ete" fold to the same text. */
export function foldText(text: string): string {
  // Plain ASCII needs neither decomposition nor mark removal (most names and paths).
  // eslint-disable-next-line no-control-regex
  if (/^[\x00-\x7f]*$/.test(text)) return text.toLowerCase();
  return text.normalize("NFD").replace(k_marks, "").normalize("NFC").toLowerCase();
}

/** The words of a filter text, folded; an empty list means no filter. */
export function filterWords(query: string): string[] {
  return foldText(query)
    .split(/\s+/u)
    .filter((w) => w !== "");
}

/** Everything a filter word may match in one record, folded, fields separated by a line feed. */
export function searchText(r: MediaRecord): string {
  const parts: string[] = [r.path ?? "", r.fileName ?? "", r.fileType ?? ""];
  const v = r.video;
  if (v) {
    parts.push(v.codecFriendly, v.codec, v.codecId, resolutionText(r));
    if (typeof v.bitDepth === "number" && v.bitDepth > 0) parts.push(`${v.bitDepth}-bit`);
  }
  const languages: string[] = [];
  for (const a of r.audio ?? []) {
    parts.push(a.codecFriendly, a.codec, a.codecId, a.language);
    languages.push(a.language);
  }
  for (const t of r.subtitles ?? []) {
    parts.push(t.codec, t.language, t.title);
    languages.push(t.language);
  }
  for (const w of r.warnings ?? []) parts.push(w);
  const text = foldText(parts.filter((p) => typeof p === "string" && p !== "").join("\n"));
  const marks = languages
    .filter((l) => typeof l === "string" && l !== "")
    .map((l) => languageMark(foldText(l)));
  return marks.length > 0 ? `${text}\n${marks.join("")}` : text;
}

/** Whether `text` (already folded) holds any of `needles`. */
function holdsAny(text: string, needles: readonly string[]): boolean {
  for (const n of needles) if (text.includes(n)) return true;
  return false;
}

/** Whether every word occurs in `text` (already folded), in any of its spellings. */
export function matchesAll(text: string, words: readonly string[]): boolean {
  for (const w of words) if (!holdsAny(text, needlesOf(w))) return false;
  return true;
}

/**
 * Answers "which records match" for one results list. The folded texts are made once per list
 * and kept as one text, records separated by a line feed (which no word contains), so that a
 * word is looked for by the engine's own string search over the whole list instead of record
 * by record. A query that only adds to the previous one (more letters, more words) looks only at
 * the previous matches when they are few.
 */
export class RecordFilter {
  private m_all = "";
  /** Where each record's text starts in `m_all`; one more entry past the end. */
  private m_starts: Int32Array | null = null;
  private m_lastWords: string[] = [];
  private m_lastList: number[] | null = null;

  constructor(readonly records: readonly MediaRecord[]) {}

  /** Folds every record's text now (so the first keystroke does not pay for it). */
  prepare(): void {
    this.starts();
  }

  /** A mark per record, 1 where every word of `query` matches; null when the query is empty. */
  matches(query: string): Uint8Array | null {
    const words = filterWords(query);
    if (words.length === 0) return null;
    const count = this.starts().length - 1;
    const few = (list: readonly number[]) => list.length * 8 < count;
    let list: number[];
    if (this.m_lastList && few(this.m_lastList) && narrows(this.m_lastWords, words)) {
      list = this.m_lastList.filter((i) => matchesAll(this.textOf(i), words));
    } else {
      // The longest word first: it tends to match least.
      const [first, ...rest] = [...words].sort((x, y) => y.length - x.length);
      list = this.findAny(first!);
      for (const w of rest)
        list = few(list)
          ? list.filter((i) => holdsAny(this.textOf(i), needlesOf(w)))
          : both(list, this.findAny(w));
    }
    this.m_lastWords = words;
    this.m_lastList = list;
    const out = new Uint8Array(count);
    for (const i of list) out[i] = 1;
    return out;
  }

  /** The records whose text holds any spelling of `word`, ascending. */
  private findAny(word: string): number[] {
    const needles = needlesOf(word);
    if (needles.length === 1) return this.find(needles[0]!);
    const found = new Set<number>();
    for (const n of needles) for (const i of this.find(n)) found.add(i);
    return [...found].sort((a, b) => a - b);
  }

  /** The records whose text contains `word`, ascending. */
  private find(word: string): number[] {
    const starts = this.starts();
    const all = this.m_all;
    const found: number[] = [];
    let at = all.indexOf(word);
    let i = 0;
    while (at >= 0) {
      // Hits are often in the next few records: step there before searching.
      let steps = 0;
      while (starts[i + 1]! <= at && steps++ < 4) i++;
      if (starts[i + 1]! <= at) i = recordAt(starts, at);
      found.push(i);
      at = all.indexOf(word, starts[i + 1]!);
    }
    return found;
  }

  private textOf(i: number): string {
    const starts = this.starts();
    return this.m_all.slice(starts[i]!, starts[i + 1]! - 1);
  }

  private starts(): Int32Array {
    if (!this.m_starts) {
      const texts = this.records.map(searchText);
      const starts = new Int32Array(texts.length + 1);
      let at = 0;
      texts.forEach((t, i) => {
        starts[i] = at;
        at += t.length + 1;
      });
      starts[texts.length] = at;
      this.m_all = texts.join("\n") + "\n";
      this.m_starts = starts;
    }
    return this.m_starts;
  }
}

/** The record whose text holds position `at`: the last start at or before it. */
function recordAt(starts: Int32Array, at: number): number {
  let lo = 0;
  let hi = starts.length - 2;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid]! <= at) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The entries of two ascending lists that are in both. */
function both(a: readonly number[], b: readonly number[]): number[] {
  const out: number[] = [];
  let j = 0;
  for (const x of a) {
    while (j < b.length && b[j]! < x) j++;
    if (j < b.length && b[j] === x) out.push(x);
  }
  return out;
}

/**
 * Whether every record matching `next` also matches `prev`: each earlier word is contained in the
 * word at its place (typing extends the last word or adds new ones). A word with other spellings
 * breaks that rule ("h26" does not find every record "h265" finds), so with one it is not known.
 */
export function narrows(prev: readonly string[], next: readonly string[]): boolean {
  if (prev.length === 0 || next.length < prev.length) return false;
  if (prev.some(expands) || next.some(expands)) return false;
  for (let i = 0; i < prev.length; i++) if (!next[i]!.includes(prev[i]!)) return false;
  return true;
}
