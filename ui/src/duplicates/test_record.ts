// Test helper: a complete record in the host's member order, with the given members changed.

import type { MediaRecord } from "../record";

export function makeRecord(over: Partial<MediaRecord> & { path: string }): MediaRecord {
  const base: MediaRecord = {
    path: over.path,
    fileName: over.path.split(/[\\/]/).pop() ?? "",
    fileType: "",
    sizeBytes: 0,
    modified: "",
    durationMs: 0,
    overallBitrate: 0,
    drm: false,
    comment: "",
    crc: null,
    video: null,
    audio: [],
    subtitles: [],
    warnings: [],
  };
  return Object.assign(base, over);
}
