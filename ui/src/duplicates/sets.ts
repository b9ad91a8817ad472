// Duplicate sets: records grouped by equal content (CRC text and file-system size), the copy kept
// in each set (a rule, or the user's choice), and the copies that may go to the trash. Pure
// functions over the results.

import type { MediaRecord } from "../record";
import type { KeepRule } from "../settings";

/** Records sharing one CRC text and one size, sorted by path; `size` is the members' size. */
export interface DuplicateSet {
  crc: string;
  members: MediaRecord[];
  size: number;
}

/** Set key (see `setKey`) to the path chosen to keep in that set. */
export type KeepChoices = Readonly<Record<string, string>>;

const k_unusable_crcs = new Set(["", "--------", "00000000"]);

/** False for records without a usable CRC: none, empty, the read-failure marker, or empty content. */
export function hasUsableCrc(r: MediaRecord): boolean {
  return typeof r.crc === "string" && !k_unusable_crcs.has(r.crc);
}

/**
 * The size a record is grouped by: the file system's, read when it was hashed. The analyser's
 * `sizeBytes` (0 when the analysis failed) serves only for a record hashed without one.
 */
export function fileSize(r: MediaRecord): number {
  return r.hashedSize ?? r.sizeBytes ?? 0;
}

/** The key that identifies a set: its CRC text and size together. */
export function setKey(s: DuplicateSet): string {
  return `${s.crc}/${s.size}`;
}

function waste(s: DuplicateSet): number {
  return s.size * (s.members.length - 1);
}

const k_collator = new Intl.Collator();

/**
 * Duplicate sets of the results, largest waste first (stable: equal waste keeps the order in which
 * each set first appears in the results). A CRC-32 match alone is not proof of equal content, so
 * a set also requires equal sizes; empty files are never offered as copies.
 */
export function buildDuplicateSets(results: readonly MediaRecord[]): DuplicateSet[] {
  const groups = new Map<string, MediaRecord[]>();
  for (const r of results) {
    if (!hasUsableCrc(r) || fileSize(r) <= 0) continue;
    const key = `${r.crc}/${fileSize(r)}`;
    const g = groups.get(key);
    if (g) g.push(r);
    else groups.set(key, [r]);
  }
  const sets: DuplicateSet[] = [];
  for (const members of groups.values()) {
    if (members.length < 2) continue;
    members.sort((a, b) => k_collator.compare(a.path, b.path));
    sets.push({ crc: members[0]!.crc as string, members, size: fileSize(members[0]!) });
  }
  // Array.prototype.sort is stable, so equal waste keeps first-appearance order.
  return sets.sort((a, b) => waste(b) - waste(a));
}

/** The keep rules in the order the selector offers them, with their labels. */
export const k_keep_rules: readonly { rule: KeepRule; label: string }[] = [
  { rule: "first", label: "First in path order" },
  { rule: "original", label: "Original name" },
  { rule: "shortest", label: "Shortest path" },
  { rule: "oldest", label: "Oldest" },
  { rule: "newest", label: "Newest" },
];

// Marks that file managers and browsers add to a copy's name: "clip (1)", "clip - Copy",
// "clip - Copy (2)", "Copy of clip", "clip_copy", "clip copy 2". A four-digit number in
// brackets is a year ("Film (2019)"), not a copy number.
const k_copy_marks = [
  /\s\(\d{1,3}\)$/,
  /\s-\s(copy|kopie|copie|copia)(\s\(\d+\))?$/i,
  /^copy( \(\d+\))? of\s/i,
  /[_\s]copy(\s?\d+)?$/i,
];

/** True when the file's name (without its extension) carries a copy mark. */
export function hasCopyMark(path: string): boolean {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  return k_copy_marks.some((mark) => mark.test(stem));
}

// Modification time for ordering: nanosecond text, compared as a whole number; none sorts last.
function mtimeOf(r: MediaRecord): bigint | null {
  const t = r.hashedMtime;
  return t && /^-?\d+$/.test(t) ? BigInt(t) : null;
}

/** Lower is better; members are in path order, so ties go to the first in path order. */
function rank(rule: KeepRule, r: MediaRecord): [number, bigint] {
  switch (rule) {
    case "original":
      return [hasCopyMark(r.path) ? 1 : 0, 0n];
    case "shortest":
      return [[...r.path].length, 0n];
    case "oldest": {
      const t = mtimeOf(r);
      return t === null ? [1, 0n] : [0, t];
    }
    case "newest": {
      const t = mtimeOf(r);
      return t === null ? [1, 0n] : [0, -t];
    }
    default:
      return [0, 0n];
  }
}

/** The member a rule keeps in a set. */
export function ruleKeeps(s: DuplicateSet, rule: KeepRule): string {
  let best = s.members[0]!;
  let bestRank = rank(rule, best);
  for (const m of s.members.slice(1)) {
    const r = rank(rule, m);
    if (r[0] < bestRank[0] || (r[0] === bestRank[0] && r[1] < bestRank[1])) {
      best = m;
      bestRank = r;
    }
  }
  return best.path;
}

/** The path kept in a set: the user's choice, else the rule's. */
export function keptPath(s: DuplicateSet, keep: KeepChoices, rule: KeepRule = "first"): string {
  const chosen = keep[setKey(s)];
  return chosen !== undefined && s.members.some((m) => m.path === chosen)
    ? chosen
    : ruleKeeps(s, rule);
}

/** A copy to send to the trash, with what the host checks before it moves it. */
export interface DuplicateDeletion {
  path: string;
  keptPath: string;
  size: number;
  /** Modification time when hashed ("" when unknown: the host then refuses the copy). */
  mtime: string;
}

/** Summary figures of the view and the copies that would go to the trash, in display order. */
export interface DuplicatePlan {
  deletions: DuplicateDeletion[];
  totalWaste: number;
}

/** Every member that is not its set's kept copy, set by set; the total waste of all sets. */
export function planDeletion(
  sets: readonly DuplicateSet[],
  keep: KeepChoices,
  rule: KeepRule = "first",
): DuplicatePlan {
  const deletions: DuplicateDeletion[] = [];
  let totalWaste = 0;
  for (const s of sets) {
    const kept = keptPath(s, keep, rule);
    for (const m of s.members)
      if (m.path !== kept)
        deletions.push({ path: m.path, keptPath: kept, size: s.size, mtime: m.hashedMtime ?? "" });
    totalWaste += waste(s);
  }
  return { deletions, totalWaste };
}

/** The bytes a set's redundant copies take. */
export function setWaste(s: DuplicateSet): number {
  return waste(s);
}
