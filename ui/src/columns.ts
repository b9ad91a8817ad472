// The results grid's column table: what each column shows, how it sorts, its default width.
// Also what the CSV export writes.

import { audioSummary, codecLabel, formatBitrate, formatDuration, formatSize } from "./format";
import { frameRateText, resolutionText, type SizeUnits } from "./format";
import type { MediaRecord } from "./record";

export type ColumnKey =
  | "name"
  | "folder"
  | "type"
  | "size"
  | "dur"
  | "vcodec"
  | "res"
  | "fps"
  | "profile"
  | "chroma"
  | "scan"
  | "hdr"
  | "depth"
  | "audio"
  | "channels"
  | "langs"
  | "subs"
  | "rate"
  | "modified"
  | "crc";

export interface ColumnDef {
  key: ColumnKey;
  label: string;
  /** Width in CSS pixels when `widths` has no entry. */
  defaultWidth: number;
  /** The cell text; sizes are written in `units`. */
  value: (r: MediaRecord, units: SizeUnits) => string;
  /** What the column sorts by: numbers by value, texts by UTF-16 code units. */
  sortKey: (r: MediaRecord) => number | string;
  hiddenByDefault: boolean;
  /** Texts sorted as people read them: case aside, digits by value ("clip 2" before "clip 10"). */
  natural?: boolean;
  /** The cell's tooltip when it is not the cell text. */
  tooltip?: (r: MediaRecord) => string;
  /** A cut text loses its start, not its end (a folder is told apart by its last names). */
  cutStart?: boolean;
  /** Shown only when asked for, a reset layout included (the delivery details). */
  extra?: boolean;
  /** The CSV writes this column under another label and value. */
  csv?: { label: string; value: (r: MediaRecord) => string };
}

/** The compare of `natural` columns; the terminal's name order uses the same rules. */
export const k_natural = new Intl.Collator("en", { numeric: true });

/** The folder part of a path: everything before the last "/" ("/" for a file at the root). */
export function folderOf(path: string): string {
  const at = path.lastIndexOf("/");
  return at > 0 ? path.slice(0, at) : at === 0 ? "/" : "";
}

/** The bit depth that matters for the file: its video's, else its first audio track's. */
export function bitDepthOf(r: MediaRecord): number {
  return r.video?.bitDepth || r.audio?.[0]?.bitDepth || 0;
}

/** A speaker layout as people count it ("L R C LFE Ls Rs" is "5.1"); else "6 ch"; "-" without. */
export function channelsText(r: MediaRecord): string {
  const a = r.audio?.[0];
  if (!a) return "-";
  const speakers = (a.channelLayout ?? "").split(" ").filter((s) => s !== "");
  if (speakers.length > 0) {
    const lfe = speakers.filter((s) => s.startsWith("LFE")).length;
    return `${speakers.length - lfe}.${lfe}`;
  }
  return a.channels ? `${a.channels} ch` : "-";
}

/** The audio tracks' languages, each once, in track order. */
export function languagesText(r: MediaRecord): string {
  const seen = [...new Set((r.audio ?? []).map((a) => a.language).filter((l) => !!l))];
  return seen.length > 0 ? seen.join(", ") : "-";
}

/** Each subtitle track by its language, else its format's name. */
export function subtitlesText(r: MediaRecord): string {
  const subs = r.subtitles ?? [];
  if (subs.length === 0) return "-";
  return subs.map((s) => s.language || s.codecFriendly || s.codec || "?").join(", ");
}

/** An optional video column: a text of the first video track, "-" when it has none. */
function videoText(key: "profile" | "chroma" | "scanType", r: MediaRecord): string {
  return r.video?.[key] || "-";
}

export const k_columns: readonly ColumnDef[] = [
  {
    key: "name",
    label: "File",
    defaultWidth: 360,
    value: (r) => r.fileName ?? "",
    sortKey: (r) => r.fileName ?? "",
    hiddenByDefault: false,
    natural: true,
    // The full path tells same-named files apart.
    tooltip: (r) => r.path ?? "",
  },
  {
    key: "folder",
    label: "Folder",
    defaultWidth: 260,
    value: (r) => folderOf(r.path ?? "") || "-",
    sortKey: (r) => folderOf(r.path ?? ""),
    hiddenByDefault: true,
    natural: true,
    cutStart: true,
    // A spreadsheet wants the whole path: the file is found from it alone.
    csv: { label: "Path", value: (r) => r.path ?? "" },
  },
  {
    key: "type",
    label: "Type",
    defaultWidth: 100,
    value: (r) => r.fileType || "-",
    sortKey: (r) => r.fileType ?? "",
    hiddenByDefault: false,
  },
  {
    key: "size",
    label: "Size",
    defaultWidth: 100,
    value: (r, units) => formatSize(r.sizeBytes, units),
    sortKey: (r) => r.sizeBytes ?? 0,
    hiddenByDefault: false,
  },
  {
    key: "dur",
    label: "Length",
    defaultWidth: 90,
    value: (r) => formatDuration(r.durationMs),
    sortKey: (r) => r.durationMs ?? 0,
    hiddenByDefault: false,
  },
  {
    key: "vcodec",
    label: "Video",
    defaultWidth: 110,
    value: (r) => codecLabel(r.video),
    sortKey: (r) => codecLabel(r.video).toLowerCase(),
    hiddenByDefault: false,
  },
  {
    key: "res",
    label: "Resolution",
    defaultWidth: 110,
    value: resolutionText,
    sortKey: (r) => (r.video ? (r.video.width ?? 0) * (r.video.height ?? 0) : 0),
    hiddenByDefault: false,
  },
  {
    key: "fps",
    label: "FPS",
    defaultWidth: 80,
    value: (r) => frameRateText(r.video) || "-",
    sortKey: (r) => r.video?.frameRateMilli ?? 0,
    hiddenByDefault: false,
  },
  {
    key: "profile",
    label: "Profile",
    defaultWidth: 110,
    value: (r) => videoText("profile", r),
    sortKey: (r) => r.video?.profile ?? "",
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "chroma",
    label: "Chroma",
    defaultWidth: 80,
    value: (r) => videoText("chroma", r),
    sortKey: (r) => r.video?.chroma ?? "",
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "scan",
    label: "Scan",
    defaultWidth: 110,
    value: (r) => videoText("scanType", r),
    sortKey: (r) => r.video?.scanType ?? "",
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "hdr",
    label: "HDR",
    defaultWidth: 110,
    value: (r) => r.video?.hdrFormat || "-",
    sortKey: (r) => r.video?.hdrFormat ?? "",
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "depth",
    label: "Bit depth",
    defaultWidth: 80,
    value: (r) => (bitDepthOf(r) ? `${bitDepthOf(r)}-bit` : "-"),
    sortKey: bitDepthOf,
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "audio",
    label: "Audio",
    defaultWidth: 120,
    value: audioSummary,
    sortKey: (r) => audioSummary(r).toLowerCase(),
    hiddenByDefault: false,
  },
  {
    key: "channels",
    label: "Channels",
    defaultWidth: 80,
    value: channelsText,
    sortKey: (r) => r.audio?.[0]?.channels ?? 0,
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "langs",
    label: "Languages",
    defaultWidth: 110,
    value: languagesText,
    sortKey: languagesText,
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "subs",
    label: "Subtitles",
    defaultWidth: 110,
    value: subtitlesText,
    sortKey: subtitlesText,
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "rate",
    label: "Bitrate",
    defaultWidth: 100,
    value: (r) => formatBitrate(r.overallBitrate),
    sortKey: (r) => r.overallBitrate ?? 0,
    hiddenByDefault: false,
  },
  {
    key: "modified",
    label: "Modified",
    defaultWidth: 160,
    value: (r) => r.modified || "-",
    sortKey: (r) => r.modified ?? "",
    hiddenByDefault: true,
    extra: true,
  },
  {
    key: "crc",
    label: "CRC32",
    defaultWidth: 90,
    value: (r) => r.crc || "-",
    sortKey: (r) => r.crc ?? "",
    hiddenByDefault: true,
  },
];

export const k_all_column_keys: ColumnKey[] = k_columns.map((c) => c.key);
/** The columns a reset layout shows: all but the extra ones. */
export const k_reset_visible: ColumnKey[] = k_columns.filter((c) => !c.extra).map((c) => c.key);
export const k_default_visible: ColumnKey[] = k_columns
  .filter((c) => !c.hiddenByDefault)
  .map((c) => c.key);

/** The column with this key, if any. */
export function columnByKey(key: string): ColumnDef | undefined {
  return k_columns.find((c) => c.key === key);
}

/** The table's entries whose key is in `visible`, in table order. */
export function shownColumns(visible: readonly string[]): ColumnDef[] {
  return k_columns.filter((c) => visible.includes(c.key));
}

/** A column's width: its stored entry, else its default. */
export function columnWidth(col: ColumnDef, widths: Readonly<Record<string, number>>): number {
  const w = widths[col.key];
  return typeof w === "number" && Number.isFinite(w) ? w : col.defaultWidth;
}

/** The narrowest a column gets, dragged or fitted. */
export const k_min_column_width = 48;
