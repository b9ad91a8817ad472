// Duplicate sets: records grouped by equal content (CRC text and size), the copy kept in each set,
// and the list of redundant copies that may go to the trash. Pure functions over the results.

import type { MediaRecord } from "../record";

/** Records sharing one CRC text and one size, sorted by path; `size` is the first member's. */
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
 * a set also requires equal sizes: two files of different sizes are never offered as copies.
 */
export function buildDuplicateSets(results: readonly MediaRecord[]): DuplicateSet[] {
  const groups = new Map<string, MediaRecord[]>();
  for (const r of results) {
    if (!hasUsableCrc(r)) continue;
    const key = `${r.crc}/${r.sizeBytes ?? 0}`;
    const g = groups.get(key);
    if (g) g.push(r);
    else groups.set(key, [r]);
  }
  const sets: DuplicateSet[] = [];
  for (const members of groups.values()) {
    if (members.length < 2) continue;
    members.sort((a, b) => k_collator.compare(a.path, b.path));
    sets.push({ crc: members[0]!.crc as string, members, size: members[0]!.sizeBytes ?? 0 });
  }
  // Array.prototype.sort is stable, so equal waste keeps first-appearance order.
  return sets.sort((a, b) => waste(b) - waste(a));
}

/** The path kept in a set: the user's choice, else the first member's. */
export function keptPath(s: DuplicateSet, keep: KeepChoices): string {
  const chosen = keep[setKey(s)];
  return chosen !== undefined && s.members.some((m) => m.path === chosen)
    ? chosen
    : s.members[0]!.path;
}

/** Summary figures of the view and the paths that would go to the trash, in display order. */
export interface DuplicatePlan {
  deletions: string[];
  totalWaste: number;
}

/** Every member that is not its set's kept copy, set by set; the total waste of all sets. */
export function planDeletion(sets: readonly DuplicateSet[], keep: KeepChoices): DuplicatePlan {
  const deletions: string[] = [];
  let totalWaste = 0;
  for (const s of sets) {
    const kept = keptPath(s, keep);
    for (const m of s.members) if (m.path !== kept) deletions.push(m.path);
    totalWaste += waste(s);
  }
  return { deletions, totalWaste };
}

/** The bytes a set's redundant copies take. */
export function setWaste(s: DuplicateSet): number {
  return waste(s);
}
