// Turns record numbers and texts into what the interface shows. Pure functions: the size unit
// system (the `binaryUnits` setting) is passed in by whoever shows a size.

import type { AudioTrack, MediaRecord, SubtitleTrack, VideoTrack } from "./record";

/** How sizes are written: decimal (KB, MB ...) or binary (KiB, MiB ...). */
export type SizeUnits = "decimal" | "binary";

/** The size units the `binaryUnits` setting selects. */
export function sizeUnits(settings: { readonly binaryUnits: boolean }): SizeUnits {
  return settings.binaryUnits ? "binary" : "decimal";
}

const k_unit_systems = {
  decimal: { base: 1000, names: ["B", "KB", "MB", "GB", "TB"] },
  binary: { base: 1024, names: ["B", "KiB", "MiB", "GiB", "TiB"] },
} as const;

/** A missing value, null, 0 or the empty text: all shown alike. */
export function isEmpty(v: unknown): boolean {
  return v === undefined || v === null || v === 0 || v === "";
}

/** "999 B", "1.50 MB" ...; "-" when empty. The unit is chosen before rounding. */
export function formatSize(bytes: number | null | undefined, units: SizeUnits): string {
  if (isEmpty(bytes)) return "-";
  const { base, names } = k_unit_systems[units];
  let value = bytes as number;
  let unit = 0;
  while (value >= base && unit < names.length - 1) {
    value /= base;
    unit++;
  }
  return unit === 0 ? `${value.toFixed(0)} B` : `${value.toFixed(2)} ${names[unit]}`;
}

/** "0:07", "59:59", "1:05:09"; "-" when empty. */
export function formatDuration(ms: number | null | undefined): string {
  if (isEmpty(ms)) return "-";
  const secs = Math.floor(((ms as number) + 500) / 1000);
  const h = Math.floor(secs / 3600);
  const m = Math.floor((secs % 3600) / 60);
  const s = secs % 60;
  const ss = String(s).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}

/** "14.87 Mbps" from one million on, else whole "kbps"; "-" when empty. Always decimal. */
export function formatBitrate(bps: number | null | undefined): string {
  if (isEmpty(bps)) return "-";
  const v = bps as number;
  if (v >= 1_000_000) return `${(v / 1_000_000).toFixed(2)} Mbps`;
  return `${Math.floor(v / 1000 + 0.5)} kbps`;
}

/** Friendly name, else format name, else codec id; "-" without a track or any name. */
export function codecLabel(track: VideoTrack | AudioTrack | null | undefined): string {
  if (!track) return "-";
  return track.codecFriendly || track.codec || track.codecId || "-";
}

/** First audio track's name ("?" without one) plus " +N" for further tracks; "-" without audio. */
export function audioSummary(rec: MediaRecord): string {
  const audio = rec.audio ?? [];
  if (audio.length === 0) return "-";
  const first = audio[0]!;
  const name = first.codecFriendly || first.codec || "?";
  return audio.length > 1 ? `${name} +${audio.length - 1}` : name;
}

/** Width and height as the picture is shown: a quarter turn swaps them. */
export function displayedSize(video: VideoTrack): { width: number; height: number } {
  const turned = video.rotation === 90 || video.rotation === 270;
  return turned
    ? { width: video.height, height: video.width }
    : { width: video.width, height: video.height };
}

/** Grid form "1920x1080" (as shown, so a phone clip turned upright is "1080x1920"), "-" without video. */
export function resolutionText(rec: MediaRecord): string {
  if (!rec.video) return "-";
  const { width, height } = displayedSize(rec.video);
  return `${width}x${height}`;
}

/** The details' frame rate: "29.970 fps", "23.571 fps (variable)" for a variable rate, "-". */
export function frameRateDetail(video: VideoTrack): string {
  if (isEmpty(video.frameRateMilli)) return "-";
  return video.frameRateMode === "VFR"
    ? `${frameRateText(video)} fps (variable)`
    : `${frameRateText(video)} fps`;
}

/** Frames per second with three decimals ("29.970"), or "" when there is no rate. */
export function frameRateText(video: VideoTrack | null | undefined): string {
  if (!video || isEmpty(video.frameRateMilli)) return "";
  return (video.frameRateMilli / 1000).toFixed(3);
}

/** "48.0 kHz", or "" when there is no sample rate. */
export function sampleRateText(hz: number | null | undefined): string {
  return isEmpty(hz) ? "" : `${((hz as number) / 1000).toFixed(1)} kHz`;
}

/** The plain-text summary of one record, lines joined by "\n". */
/** "Default, forced": a track's flags; "" when it has none. */
export function flagsText(t: { default?: boolean; forced?: boolean }): string {
  const flags: string[] = [];
  if (t.default) flags.push("default");
  if (t.forced) flags.push("forced");
  const text = flags.join(", ");
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** "BT.2020 / PQ / BT.2020 non-constant, Limited range": the colour description, else "". */
export function colourText(v: VideoTrack): string {
  const c = v.colour;
  if (!c) return "";
  let text = [c.primaries, c.transfer, c.matrix].filter((p) => !isEmpty(p)).join(" / ");
  if (!isEmpty(c.range)) text += text ? `, ${c.range} range` : `${c.range} range`;
  return text;
}

/** "SubRip (en) - Signs, default, forced": a subtitle track in one line. */
export function subtitleText(s: SubtitleTrack): string {
  let text = s.codecFriendly || s.codec || "?";
  if (!isEmpty(s.language)) text += ` (${s.language})`;
  if (!isEmpty(s.title)) text += ` - ${s.title}`;
  if (flagsText(s)) text += `, ${flagsText(s).toLowerCase()}`;
  return text;
}

export function detailsText(rec: MediaRecord, units: SizeUnits): string {
  const lines = [
    rec.fileName,
    `Path: ${rec.path}`,
    `Container: ${rec.fileType || "-"}`,
    `Size: ${formatSize(rec.sizeBytes, units)}`,
    `Duration: ${formatDuration(rec.durationMs)}`,
    `Overall bitrate: ${formatBitrate(rec.overallBitrate)}`,
    `Modified: ${rec.modified || "-"}`,
  ];
  // Everything the details panel shows, so a pasted summary leaves nothing out.
  if (rec.drm) lines.push("DRM: Yes");
  if (!isEmpty(rec.title)) lines.push(`Title: ${rec.title}`);
  if (!isEmpty(rec.comment)) lines.push(`Comment: ${rec.comment}`);
  if (!isEmpty(rec.crc)) lines.push(`CRC32: ${rec.crc}`);
  if (!isEmpty(rec.chapters)) lines.push(`Chapters: ${rec.chapters}`);
  if (!isEmpty(rec.timecode)) lines.push(`Timecode: ${rec.timecode}`);
  if (rec.coverArt) lines.push("Cover art: Yes");
  const videos = rec.videoTracks?.length ? rec.videoTracks : rec.video ? [rec.video] : [];
  videos.forEach((v, i) => {
    const shown = displayedSize(v);
    let line = `Video${videos.length > 1 ? ` ${i + 1}` : ""}: ${codecLabel(v)} ${shown.width}x${shown.height}`;
    if (!isEmpty(v.displayAspect)) line += ` (${v.displayAspect})`;
    if (!isEmpty(v.rotation)) line += `, rotated ${v.rotation}°`;
    if (!isEmpty(v.frameRateMilli)) line += ` @ ${frameRateDetail(v)}`;
    if (!isEmpty(v.bitDepth)) line += `, ${v.bitDepth}-bit`;
    if (!isEmpty(v.hdrFormat)) line += `, ${v.hdrFormat}`;
    line += `, ${formatBitrate(v.bitrate)}`;
    if (!isEmpty(v.codecId) && v.codecId !== v.codec) line += `, codec ID ${v.codecId}`;
    lines.push(line);
    const more: [string, string][] = [
      ["Profile", v.profile],
      ["Scan type", v.scanType],
      ["Standard", v.standard],
      ["Chroma", v.chroma],
      ["Colour", colourText(v)],
    ];
    for (const [k, value] of more) if (!isEmpty(value)) lines.push(`  ${k}: ${value}`);
  });
  (rec.audio ?? []).forEach((a, i) => {
    let line = `Audio ${i + 1}: ${a.codecFriendly || a.codec || "?"}`;
    if (!isEmpty(a.language)) line += ` (${a.language})`;
    line += `, ${isEmpty(a.channels) ? "?" : a.channels} ch`;
    if (!isEmpty(a.bitDepth)) line += `, ${a.bitDepth}-bit`;
    if (!isEmpty(a.sampleRate)) line += `, ${sampleRateText(a.sampleRate)}`;
    line += `, ${formatBitrate(a.bitrate)}`;
    if (!isEmpty(a.bitrateMode)) line += ` ${a.bitrateMode}`;
    lines.push(line);
    const more: [string, string | undefined][] = [
      ["Layout", a.channelLayout],
      ["Object audio", a.objectAudio],
      ["Title", a.title],
      ["Flags", flagsText(a)],
    ];
    for (const [k, value] of more) if (!isEmpty(value)) lines.push(`  ${k}: ${value}`);
  });
  (rec.subtitles ?? []).forEach((s, i) => {
    lines.push(`Subtitle ${i + 1}: ${subtitleText(s)}`);
  });
  return lines.join("\n");
}
