// The exported texts: CSV of the shown columns exactly as the grid shows them, and JSON of the
// full records in their fixed member order.

import type { ColumnDef } from "../columns";
import type { SizeUnits } from "../format";
import type { MediaRecord } from "../record";

/**
 * A CSV field: a leading `'` when a spreadsheet would read the text as a formula (it starts with
 * =, +, -, @, tab or carriage return; not the lone "-" of no value), quoted when it holds a
 * double quote, a comma or a line break of any kind (LF, VT, FF, CR, NEL, U+2028, U+2029).
 */
export function csvField(text: string): string {
  const safe = text !== "-" && /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
  return /[",\n\v\f\r\u0085\u2028\u2029]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

/**
 * Header of column labels, then one line per record in `order` with sizes in `units`; CRLF
 * between lines, none after.
 */
export function csvText(
  records: readonly MediaRecord[],
  order: readonly number[],
  columns: readonly ColumnDef[],
  units: SizeUnits,
): string {
  const lines = [columns.map((c) => csvField(c.csv?.label ?? c.label)).join(",")];
  for (const i of order) {
    const r = records[i]!;
    lines.push(columns.map((c) => csvField(c.csv ? c.csv.value(r) : c.value(r, units))).join(","));
  }
  return lines.join("\r\n");
}

// Member order of the exported objects, as the host writes them.
const k_record_keys = [
  "path",
  "fileName",
  "fileType",
  "sizeBytes",
  "modified",
  "durationMs",
  "overallBitrate",
  "drm",
  "comment",
  "title",
  "crc",
  "video",
  "audio",
  "subtitles",
  "warnings",
] as const;
const k_video_keys = [
  "codec",
  "codecId",
  "codecFriendly",
  "codecUrl",
  "width",
  "height",
  "displayAspect",
  "frameRateMilli",
  "frameCount",
  "bitDepth",
  "hdrFormat",
  "bitrate",
  "sizeBytes",
] as const;
const k_audio_keys = [
  "codec",
  "codecId",
  "codecFriendly",
  "codecUrl",
  "language",
  "channels",
  "sampleRate",
  "bitrate",
  "bitrateMode",
  "durationMs",
  "sizeBytes",
] as const;
const k_subtitle_keys = ["codec", "language", "title"] as const;

// Known members first in their fixed order (whatever order edits left them in), then any others.
function ordered(obj: unknown, keys: readonly string[]): unknown {
  if (!obj || typeof obj !== "object" || Array.isArray(obj)) return obj;
  const src = obj as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const k of keys) if (k in src) out[k] = src[k];
  for (const k of Object.keys(src)) if (!(k in out)) out[k] = src[k];
  return out;
}

function orderedRecord(r: MediaRecord): unknown {
  const out = ordered(r, k_record_keys) as Record<string, unknown>;
  out.video = ordered(r.video, k_video_keys);
  if (Array.isArray(r.audio)) out.audio = r.audio.map((a) => ordered(a, k_audio_keys));
  if (Array.isArray(r.subtitles))
    out.subtitles = r.subtitles.map((s) => ordered(s, k_subtitle_keys));
  return out;
}

/** The records in `order` as one JSON array, two spaces per level, no line end after it. */
export function jsonText(records: readonly MediaRecord[], order: readonly number[]): string {
  return JSON.stringify(
    order.map((i) => orderedRecord(records[i]!)),
    null,
    2,
  );
}
