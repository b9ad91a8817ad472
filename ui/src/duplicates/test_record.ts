// Test helper: a complete record in the host's member order, with the given members changed.

import type { MediaRecord } from "../record";
import { record } from "../test_records";

export function makeRecord(over: Partial<MediaRecord> & { path: string }): MediaRecord {
  return record(over);
}
