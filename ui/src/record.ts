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
}

export interface SubtitleTrack {
  codec: string;
  language: string;
  title: string;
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
  crc: string | null;
  video: VideoTrack | null;
  audio: AudioTrack[];
  subtitles: SubtitleTrack[];
  warnings: string[];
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
