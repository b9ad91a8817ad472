// The analysed description of one file, exactly as the host sends it (member order matters:
// the JSON export writes records back in this order).

export interface VideoTrack {
  codec: string;
  codecId: string;
  codecFriendly: string;
  codecUrl: string;
  width: number;
  height: number;
  displayAspect: string;
  frameRateMilli: number;
  frameCount: number | null;
  bitDepth: number | null;
  hdrFormat: string | null;
  bitrate: number;
  sizeBytes: number;
  /** Degrees clockwise the picture is turned for display: 0, 90, 180 or 270. */
  rotation: number;
  /** "VFR" or "CFR" when MediaInfo measured the frame rate, else "". */
  frameRateMode: string;
  /** Rates the stream declares (0: none); `bitrate` is only ever measured. */
  bitrateNominal: number;
  bitrateMaximum: number;
  /** Profile and level as MediaInfo writes them ("High@L4.1", "Main@Main"), else "". */
  profile: string;
  /** Chroma subsampling ("4:2:0", "4:2:2"), else "". */
  chroma: string;
  /** "Progressive", "Interlaced TFF", "MBAFF" ..., else "". */
  scanType: string;
  colour: ColourDescription;
  /** "PAL" or "NTSC" where the stream says, else "". */
  standard: string;
}

/** How a video's colours are described, as MediaInfo names them; "" where it says nothing. */
export interface ColourDescription {
  primaries: string;
  transfer: string;
  matrix: string;
  range: string;
}

export interface AudioTrack {
  codec: string;
  codecId: string;
  codecFriendly: string;
  codecUrl: string;
  language: string;
  channels: number;
  sampleRate: number;
  bitrate: number;
  bitrateMode: string;
  durationMs: number;
  sizeBytes: number;
  /** Rates the stream declares (0: none); `bitrate` is only ever measured. */
  bitrateNominal: number;
  bitrateMaximum: number;
  /** The rate the encoder was fed where it differs from `sampleRate` (Opus), else 0. */
  inputSampleRate: number;
  /** Bits per sample (0: none). */
  bitDepth: number;
  /** The speakers in stream order ("L R C LFE Ls Rs"), else "". */
  channelLayout: string;
  title: string;
  default: boolean;
  forced: boolean;
  /** Object-based sound: "Atmos" or "DTS:X", else "". */
  objectAudio: string;
}

export interface SubtitleTrack {
  codec: string;
  language: string;
  title: string;
  /** The format's common name ("SubRip", "WebVTT", "PGS"), else "". */
  codecFriendly: string;
  default: boolean;
  forced: boolean;
}

export interface MediaRecord {
  path: string;
  fileName: string;
  fileType: string;
  sizeBytes: number;
  modified: string;
  durationMs: number;
  overallBitrate: number;
  drm: boolean;
  comment: string;
  /** The file's own title (a movie's name). */
  title: string;
  crc: string | null;
  video: VideoTrack | null;
  audio: AudioTrack[];
  subtitles: SubtitleTrack[];
  warnings: string[];
  /** The MP4 brand ("iso6", "dash") where the container is given as MPEG-4 by it, else "". */
  brand: string;
  /** Every video track in file order; the first is `video`. */
  videoTracks: VideoTrack[];
  /** How many chapters the file lists. */
  chapters: number;
  /** The first timecode the file gives ("01:00:00:00"), else "". */
  timecode: string;
  coverArt: boolean;
  /** Size on the file system when "Find duplicates" hashed the file (not the analyser's). */
  hashedSize?: number;
  /** Modification time then, as whole nanoseconds since the epoch in decimal. */
  hashedMtime?: string;
}

/**
 * One hashed file: `crc` is 8 upper-case hex digits, or "--------" when it could not be read;
 * `size` and `mtime` (nanoseconds, decimal text) as the file system gave them before the read.
 */
export interface CrcResult {
  path: string;
  crc: string;
  size: number;
  mtime: string;
}

/** A file still being hashed or checked after a second: `percent` of its bytes read. */
export interface SlowFile {
  name: string;
  percent: number;
}

/** Progress payload of `scan:progress` and `crc:progress`. */
export interface JobProgress {
  done: number;
  total: number;
}

/**
 * A member of the positional form: a plain member's name, or [name, 1, layout] for one nested
 * part (or null), [name, 2, layout] for a list of them.
 */
export type LayoutField = string | [string, 1 | 2, LayoutField[]];

/** Records with the member names written once: each row lists the values in layout order. */
export interface PositionalRecords {
  layout: LayoutField[];
  rows: unknown[][];
}

/** A batch of a scan's records sent while it runs: `at` holds each row's place in the listing. */
export interface RecordBatch extends PositionalRecords {
  at: number[];
}

/** Members whose texts differ from file to file: not worth sharing. */
const k_ownTexts = new Set(["path", "fileName", "modified"]);

/**
 * One copy of each text that recurs across records (container, codec names and addresses,
 * languages, warnings): the parser makes a new string for every occurrence, and on 100,000
 * records the copies cost tens of megabytes.
 */
export class SharedTexts {
  private texts = new Map<string, string>();
  private objects = new Map<string, Record<string, unknown>>();

  get(text: string): string {
    const known = this.texts.get(text);
    if (known !== undefined) return known;
    this.texts.set(text, text);
    return text;
  }

  /** One copy of each small object of texts that recurs (a colour description); never changed. */
  object(value: Record<string, unknown>): Record<string, unknown> {
    const key = Object.values(value).join("\u0001");
    const known = this.objects.get(key);
    if (known !== undefined) return known;
    this.objects.set(key, Object.freeze(value) as Record<string, unknown>);
    return value;
  }
}

/** Nested objects that recur across records and are kept once (`SharedTexts.object`). */
const k_sharedObjects = new Set(["colour"]);

/** The one empty list that records without tracks or warnings share (lists are never changed). */
const k_noItems: readonly unknown[] = Object.freeze([]);

function expand(
  layout: readonly LayoutField[],
  row: readonly unknown[],
  shared: SharedTexts,
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (let i = 0; i < layout.length; i++) {
    const field = layout[i]!;
    const value = row[i];
    if (typeof field === "string") {
      if (typeof value === "string" && !k_ownTexts.has(field)) out[field] = shared.get(value);
      else if (Array.isArray(value))
        out[field] =
          value.length === 0
            ? k_noItems
            : value.map((v: unknown) => (typeof v === "string" ? shared.get(v) : v));
      else out[field] = value;
    } else if (value === null || value === undefined) out[field[0]] = null;
    else if (field[1] === 1) {
      const part = expand(field[2], value as unknown[], shared);
      out[field[0]] = k_sharedObjects.has(field[0]) ? shared.object(part) : part;
    } else if ((value as unknown[]).length === 0) out[field[0]] = k_noItems;
    else out[field[0]] = (value as unknown[][]).map((item) => expand(field[2], item, shared));
  }
  // The first of the video tracks is `video` itself: one object, not a second copy.
  const tracks = out.videoTracks;
  if (Array.isArray(tracks) && tracks.length > 0 && out.video) tracks[0] = out.video;
  // The name is the end of the path: kept as a part of the path's text, not a copy of it.
  const { path, fileName } = out;
  if (typeof path === "string" && typeof fileName === "string" && path.endsWith("/" + fileName))
    out.fileName = path.slice(path.length - fileName.length);
  return out;
}

/**
 * The records of a scan's answer, in either form the host writes; `shared` keeps one copy of
 * each recurring text across several calls.
 */
export function unpackRecords(
  answer: MediaRecord[] | PositionalRecords,
  shared: SharedTexts = new SharedTexts(),
): MediaRecord[] {
  if (Array.isArray(answer)) return answer;
  return answer.rows.map((row) => expand(answer.layout, row, shared) as unknown as MediaRecord);
}
