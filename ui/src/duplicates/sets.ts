// The page's side of duplicate sets: the host decides the sets and what each keep rule keeps
// (`find_duplicates`); here live only the user's own keep choices, the sets as they stand after
// rows left the results, and the deletion plan.

import type { MediaRecord } from "../record";
import type { KeepRule } from "../settings";

/** One file of a set as the host found it, with its other names (hard links to it). */
export interface DuplicateMember {
  path: string;
  /** Modification time when hashed, whole nanoseconds since the epoch in decimal. */
  mtime: string;
  otherNames: string[];
}

/** Files of one size and one CRC, in path order, with the member each keep rule keeps. */
export interface DuplicateSet {
  crc: string;
  size: number;
  waste: number;
  members: DuplicateMember[];
  keep: Record<KeepRule, string>;
}

/** Set key (see `setKey`) to the path chosen to keep in that set. */
export type KeepChoices = Readonly<Record<string, string>>;

/** The key that identifies a set: its CRC text and size together. */
export function setKey(s: DuplicateSet): string {
  return `${s.crc}/${s.size}`;
}

/** The bytes a set's redundant copies take. */
export function setWaste(s: DuplicateSet): number {
  return s.size * (s.members.length - 1);
}

/**
 * The host's sets as they stand now: members whose path left the results (sent to the trash,
 * renamed, removed) leave their sets, and a set with one member left is no set. Order as the
 * host gave it.
 */
export function currentSets(
  sets: readonly DuplicateSet[],
  results: readonly MediaRecord[],
): DuplicateSet[] {
  const listed = new Set(results.map((r) => r.path));
  const out: DuplicateSet[] = [];
  for (const s of sets) {
    const members = s.members.filter((m) => listed.has(m.path));
    if (members.length < 2) continue;
    out.push(
      members.length === s.members.length
        ? s
        : { ...s, members, waste: s.size * (members.length - 1) },
    );
  }
  return out;
}

/**
 * The path kept in a set: the user's choice, else the rule's (the host's), else — when that
 * member left the set — the first member.
 */
export function keptPath(s: DuplicateSet, keep: KeepChoices, rule: KeepRule = "first"): string {
  const isMember = (path: string | undefined) =>
    path !== undefined && s.members.some((m) => m.path === path);
  const chosen = keep[setKey(s)];
  if (isMember(chosen)) return chosen!;
  const ruled = s.keep[rule];
  return isMember(ruled) ? ruled : s.members[0]!.path;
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

/**
 * Every member that is not its set's kept copy, set by set, with each of its other names (a file
 * frees its space only when all its names go); the total waste of all sets.
 */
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
        for (const path of [m.path, ...m.otherNames])
          deletions.push({ path, keptPath: kept, size: s.size, mtime: m.mtime });
    totalWaste += setWaste(s);
  }
  return { deletions, totalWaste };
}
