// The toolbar filter: which records match the typed words. Each word must occur, ignoring case
// and accents, somewhere in the record's searchable text (name, path, container, codec names,
// resolution, audio languages, warnings).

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
  if (v) parts.push(v.codecFriendly, v.codec, v.codecId, resolutionText(r));
  for (const a of r.audio ?? []) parts.push(a.codecFriendly, a.codec, a.codecId, a.language);
  for (const w of r.warnings ?? []) parts.push(w);
  return foldText(parts.filter((p) => typeof p === "string" && p !== "").join("\n"));
}

/** Whether every word occurs in `text` (already folded). */
export function matchesAll(text: string, words: readonly string[]): boolean {
  for (const w of words) if (!text.includes(w)) return false;
  return true;
}

/**
 * Answers "which records match" for one results list. The folded texts are made once per list;
 * a query that only adds to the previous one (more letters, more words) looks only at the
 * previous matches.
 */
export class RecordFilter {
  private m_texts: string[] | null = null;
  private m_lastWords: string[] = [];
  private m_lastMatches: Uint8Array | null = null;
  private m_lastList: number[] = [];

  constructor(readonly records: readonly MediaRecord[]) {}

  /** Folds every record's text now (so the first keystroke does not pay for it). */
  prepare(): void {
    this.texts();
  }

  /** A mark per record, 1 where every word of `query` matches; null when the query is empty. */
  matches(query: string): Uint8Array | null {
    const words = filterWords(query);
    if (words.length === 0) return null;
    const texts = this.texts();
    const out = new Uint8Array(texts.length);
    const list: number[] = [];
    if (this.m_lastMatches && narrows(this.m_lastWords, words)) {
      for (const i of this.m_lastList)
        if (matchesAll(texts[i]!, words)) {
          out[i] = 1;
          list.push(i);
        }
    } else {
      for (let i = 0; i < texts.length; i++)
        if (matchesAll(texts[i]!, words)) {
          out[i] = 1;
          list.push(i);
        }
    }
    this.m_lastWords = words;
    this.m_lastMatches = out;
    this.m_lastList = list;
    return out;
  }

  private texts(): string[] {
    return (this.m_texts ??= this.records.map(searchText));
  }
}

/**
 * Whether every record matching `next` also matches `prev`: each earlier word is contained in the
 * word at its place (typing extends the last word or adds new ones).
 */
export function narrows(prev: readonly string[], next: readonly string[]): boolean {
  if (prev.length === 0 || next.length < prev.length) return false;
  for (let i = 0; i < prev.length; i++) if (!next[i]!.includes(prev[i]!)) return false;
  return true;
}
