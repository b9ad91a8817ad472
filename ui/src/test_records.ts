// Test helpers: complete records in the host's member order.

import type { AudioTrack, MediaRecord, SubtitleTrack, VideoTrack } from "./record";

export function record(over: Partial<MediaRecord> = {}): MediaRecord {
  const path = over.path ?? `/media/${over.fileName ?? "clip.mkv"}`;
  return {
    path,
    fileName: path.split("/").pop() ?? "",
    fileType: "",
    sizeBytes: 0,
    modified: "",
    durationMs: 0,
    overallBitrate: 0,
    drm: false,
    comment: "",
    title: "",
    crc: null,
    video: null,
    audio: [],
    subtitles: [],
    warnings: [],
    brand: "",
    videoTracks: over.video ? [over.video] : [],
    chapters: 0,
    timecode: "",
    coverArt: false,
    ...over,
  };
}

export function video(over: Partial<VideoTrack> = {}): VideoTrack {
  return {
    codec: "AVC",
    codecId: "avc1",
    codecFriendly: "",
    codecUrl: "",
    width: 1920,
    height: 1080,
    displayAspect: "16:9",
    frameRateMilli: 30000,
    frameCount: null,
    bitDepth: 8,
    hdrFormat: null,
    bitrate: 23_980_000,
    sizeBytes: 0,
    rotation: 0,
    frameRateMode: "CFR",
    bitrateNominal: 0,
    bitrateMaximum: 0,
    profile: "",
    chroma: "",
    scanType: "",
    colour: { primaries: "", transfer: "", matrix: "", range: "" },
    standard: "",
    ...over,
  };
}

export function audio(over: Partial<AudioTrack> = {}): AudioTrack {
  return {
    codec: "AAC",
    codecId: "",
    codecFriendly: "",
    codecUrl: "",
    language: "",
    channels: 2,
    sampleRate: 48000,
    bitrate: 192_000,
    bitrateMode: "",
    durationMs: 0,
    sizeBytes: 0,
    bitrateNominal: 0,
    bitrateMaximum: 0,
    inputSampleRate: 0,
    bitDepth: 0,
    channelLayout: "",
    title: "",
    default: false,
    forced: false,
    objectAudio: "",
    ...over,
  };
}

export function subtitle(over: Partial<SubtitleTrack> = {}): SubtitleTrack {
  return {
    codec: "",
    language: "",
    title: "",
    codecFriendly: "",
    default: false,
    forced: false,
    ...over,
  };
}
