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

/**
 * Set key (see `setKey`) to the paths the user keeps in that set: one ("keep this one"), several,
 * or every member (the set is skipped).
 */
export type KeepChoices = Readonly<Record<string, readonly string[]>>;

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

/** Whether `path` is the folder `folder` or lies below it; no folder holds nothing. */
export function isUnder(path: string, folder: string): boolean {
  const top = folder.replace(/\/+$/, "");
  if (top === "") return folder.startsWith("/");
  return path === top || path.startsWith(`${top}/`);
}

/** A member that has one of its names in the reference folder: it is never deleted. */
export function isReference(m: DuplicateMember, reference: string): boolean {
  return reference !== "" && [m.path, ...m.otherNames].some((p) => isUnder(p, reference));
}

/**
 * The members kept in a set, in member order: those the user chose, else — when the set has
 * members in the reference folder — those, else the rule's (the host's) member, else, when that
 * member left the set, the first. Members in the reference folder are always kept.
 */
export function keptPaths(
  s: DuplicateSet,
  keep: KeepChoices,
  rule: KeepRule = "first",
  reference = "",
): string[] {
  const isMember = (path: string | undefined) =>
    path !== undefined && s.members.some((m) => m.path === path);
  const kept = new Set((keep[setKey(s)] ?? []).filter(isMember));
  const fixed = s.members.filter((m) => isReference(m, reference)).map((m) => m.path);
  if (kept.size === 0 && fixed.length === 0) {
    const ruled = s.keep[rule];
    kept.add(isMember(ruled) ? ruled : s.members[0]!.path);
  }
  for (const path of fixed) kept.add(path);
  return s.members.filter((m) => kept.has(m.path)).map((m) => m.path);
}

/** The first kept member of a set: the copy the others are checked against. */
export function keptPath(
  s: DuplicateSet,
  keep: KeepChoices,
  rule: KeepRule = "first",
  reference = "",
): string {
  return keptPaths(s, keep, rule, reference)[0]!;
}

/** A copy to send to the trash, with what the host checks before it moves it. */
export interface DuplicateDeletion {
  path: string;
  keptPath: string;
  size: number;
  /** Modification time when hashed ("" when unknown: the host then refuses the copy). */
  mtime: string;
  /** Which file of the plan the path names: hard links share one (not sent to the host). */
  file?: number;
}

/** Summary figures of the view and the copies that would go to the trash, in display order. */
export interface DuplicatePlan {
  deletions: DuplicateDeletion[];
  /** What every set's redundant copies take, whatever is kept. */
  totalWaste: number;
  /** What the plan really frees: each file that goes, once, however many names it has. */
  bytes: number;
  /** Files that go (a file with several names counts once). */
  files: number;
  /** Sets from which something goes. */
  touched: number;
  /** Sets where every member stays. */
  skipped: number;
}

/**
 * Every member that is not kept, set by set, with each of its other names (a file frees its
 * space only when all its names go); the bytes really freed, and the total waste of all sets.
 */
export function planDeletion(
  sets: readonly DuplicateSet[],
  keep: KeepChoices,
  rule: KeepRule = "first",
  reference = "",
): DuplicatePlan {
  const deletions: DuplicateDeletion[] = [];
  let totalWaste = 0;
  let bytes = 0;
  let files = 0;
  let touched = 0;
  for (const s of sets) {
    const kept = keptPaths(s, keep, rule, reference);
    const checkedAgainst = kept[0]!;
    let going = 0;
    for (const m of s.members) {
      if (kept.includes(m.path)) continue;
      const file = files + going++;
      for (const path of [m.path, ...m.otherNames])
        deletions.push({ path, keptPath: checkedAgainst, size: s.size, mtime: m.mtime, file });
    }
    files += going;
    bytes += s.size * going;
    if (going > 0) touched++;
    totalWaste += setWaste(s);
  }
  return { deletions, totalWaste, bytes, files, touched, skipped: sets.length - touched };
}
