// Test helpers: a complete record in the host's member order, with the given members changed;
// a set as `find_duplicates` answers it.

import type { MediaRecord } from "../record";
import type { KeepRule } from "../settings";
import { record } from "../test_records";
import type { DuplicateSet } from "./sets";

export function makeRecord(over: Partial<MediaRecord> & { path: string }): MediaRecord {
  return record(over);
}

/** A set of these paths (in this order), each rule keeping the first unless `keep` says. */
export function hostSet(
  paths: readonly string[],
  size: number,
  keep: Partial<Record<KeepRule, string>> = {},
  crc = "AAAAAAAA",
): DuplicateSet {
  const first = paths[0]!;
  return {
    crc,
    size,
    waste: size * (paths.length - 1),
    members: paths.map((path) => ({ path, mtime: "17", otherNames: [] })),
    keep: { first, original: first, shortest: first, oldest: first, newest: first, ...keep },
  };
}
