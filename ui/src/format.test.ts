import { describe, expect, it } from "vitest";
import {
  audioSummary,
  codecLabel,
  detailsText,
  formatBitrate,
  formatDuration,
  formatSize,
  frameRateDetail,
  frameRateText,
  resolutionText,
  sampleRateText,
  sizeUnits,
  type SizeUnits,
} from "./format";
import { audio, record, subtitle, video } from "./test_records";

describe("formatSize", () => {
  it.each([
    [0, "decimal", "-"],
    [undefined, "decimal", "-"],
    [null, "decimal", "-"],
    [1, "decimal", "1 B"],
    [999, "decimal", "999 B"],
    [1000, "decimal", "1.00 KB"],
    [1000, "binary", "1000 B"],
    [1024, "decimal", "1.02 KB"],
    [1024, "binary", "1.00 KiB"],
    [999_999, "decimal", "1000.00 KB"],
    [1_500_000, "decimal", "1.50 MB"],
    [1_500_000, "binary", "1.43 MiB"],
    [598_600_000, "decimal", "598.60 MB"],
    [1_130_000_000, "decimal", "1.13 GB"],
    [1_500_000_000_000_000, "decimal", "1500.00 TB"],
  ])("%s bytes (%s) is %s", (bytes, units, text) =>
    expect(formatSize(bytes as number, units as SizeUnits)).toBe(text),
  );

  it.each([
    [false, "decimal"],
    [true, "binary"],
  ] as const)("binaryUnits %s selects %s units", (binaryUnits, units) =>
    expect(sizeUnits({ binaryUnits })).toBe(units),
  );
});

describe("formatDuration", () => {
  it.each([
    [0, "-"],
    [null, "-"],
    [1, "0:00"],
    [499, "0:00"],
    [500, "0:01"],
    [7000, "0:07"],
    [197_000, "3:17"],
    [3_599_499, "59:59"],
    [3_599_500, "1:00:00"],
    [3_909_000, "1:05:09"],
    [90_000_000, "25:00:00"],
  ])("%s ms is %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("formatBitrate", () => {
  it.each([
    [0, "-"],
    [400, "0 kbps"],
    [45_000, "45 kbps"],
    [999_499, "999 kbps"],
    [999_500, "1000 kbps"],
    [999_999, "1000 kbps"],
    [1_000_000, "1.00 Mbps"],
    [14_870_000, "14.87 Mbps"],
  ])("%s bps is %s", (bps, text) => expect(formatBitrate(bps)).toBe(text));
});

describe("labels", () => {
  it.each([
    [null, "-"],
    [video({ codecFriendly: "H.264", codec: "AVC" }), "H.264"],
    [video({ codec: "AVC" }), "AVC"],
    [video({ codec: "", codecId: "xvid" }), "xvid"],
    [video({ codec: "", codecId: "" }), "-"],
  ])("codecLabel %#", (track, text) => expect(codecLabel(track)).toBe(text));

  it.each([
    [[], "-"],
    [[audio({ codecFriendly: "AAC LC" })], "AAC LC"],
    [[audio(), audio(), audio()], "AAC +2"],
    [[audio({ codec: "", codecId: "mp4a" }), audio(), audio()], "? +2"],
  ])("audioSummary %#", (tracks, text) =>
    expect(audioSummary(record({ audio: tracks }))).toBe(text),
  );

  it("writes resolution, frame and sample rates", () => {
    expect(resolutionText(record({ video: video() }))).toBe("1920x1080");
    expect(resolutionText(record())).toBe("-");
    // Shown as displayed: a quarter turn swaps the sides, a half turn does not.
    expect(resolutionText(record({ video: video({ rotation: 90 }) }))).toBe("1080x1920");
    expect(resolutionText(record({ video: video({ rotation: 270 }) }))).toBe("1080x1920");
    expect(resolutionText(record({ video: video({ rotation: 180 }) }))).toBe("1920x1080");
    expect(frameRateDetail(video({ frameRateMilli: 29970 }))).toBe("29.970 fps");
    expect(frameRateDetail(video({ frameRateMilli: 23571, frameRateMode: "VFR" }))).toBe(
      "23.571 fps (variable)",
    );
    expect(frameRateDetail(video({ frameRateMilli: 0, frameRateMode: "VFR" }))).toBe("-");
    expect(frameRateText(video({ frameRateMilli: 29970 }))).toBe("29.970");
    expect(frameRateText(video({ frameRateMilli: 23976 }))).toBe("23.976");
    expect(frameRateText(video({ frameRateMilli: 0 }))).toBe("");
    expect(sampleRateText(44100)).toBe("44.1 kHz");
    expect(sampleRateText(48000)).toBe("48.0 kHz");
  });
});

describe("detailsText", () => {
  it("writes the full example", () => {
    const rec = record({
      path: "C:\\Videos\\FHD0022.MOV",
      fileName: "FHD0022.MOV",
      fileType: "MPEG-4",
      sizeBytes: 598_600_000,
      durationMs: 197_000,
      overallBitrate: 24_370_000,
      video: video(),
      audio: [audio({ codec: "PCM", language: "en", bitrate: 1_536_000 })],
    });
    expect(detailsText(rec, "decimal").split("\n")).toEqual([
      "FHD0022.MOV",
      "Path: C:\\Videos\\FHD0022.MOV",
      "Container: MPEG-4",
      "Size: 598.60 MB",
      "Duration: 3:17",
      "Overall bitrate: 24.37 Mbps",
      "Modified: -",
      "Video: AVC 1920x1080 (16:9) @ 30.000 fps, 8-bit, 23.98 Mbps, codec ID avc1",
      "Audio 1: PCM (en), 2 ch, 48.0 kHz, 1.54 Mbps",
    ]);
  });

  it("writes a phone clip as shown, with its turn and variable rate", () => {
    const rec = record({
      video: video({ rotation: 90, displayAspect: "9:16", frameRateMode: "VFR" }),
    });
    expect(detailsText(rec, "decimal").split("\n")[7]).toBe(
      "Video: AVC 1080x1920 (9:16), rotated 90° @ 30.000 fps (variable), 8-bit, 23.98 Mbps, codec ID avc1",
    );
  });

  it("writes the size in the given units and bitrates always decimal", () => {
    const rec = record({ sizeBytes: 1_500_000, overallBitrate: 1_500_000 });
    expect(detailsText(rec, "binary").split("\n").slice(3, 6)).toEqual([
      "Size: 1.43 MiB",
      "Duration: -",
      "Overall bitrate: 1.50 Mbps",
    ]);
  });

  it("keeps to seven lines without tracks, more with DRM, a comment or a CRC", () => {
    const bare = record({ fileName: "a", path: "/a", modified: "" });
    expect(detailsText(bare, "decimal")).toBe(
      "a\nPath: /a\nContainer: -\nSize: -\nDuration: -\nOverall bitrate: -\nModified: -",
    );
    const full = { ...bare, drm: true, comment: "note", crc: "0A1B2C3D" };
    expect(detailsText(full, "decimal").split("\n").slice(7)).toEqual([
      "DRM: Yes",
      "Comment: note",
      "CRC32: 0A1B2C3D",
    ]);
  });

  it("leaves out empty optional parts", () => {
    const rec = record({
      video: video({
        displayAspect: "",
        frameRateMilli: 0,
        bitDepth: null,
        hdrFormat: "HDR10",
        bitrate: 0,
        codecId: "AVC",
      }),
      audio: [audio({ codec: "", channels: 0, sampleRate: 0, bitrate: 0, bitrateMode: "" })],
      subtitles: [
        subtitle({ codec: "", language: "de", title: "" }),
        subtitle({ codec: "", language: "", title: "Director's commentary" }),
      ],
    });
    const lines = detailsText(rec, "decimal").split("\n");
    expect(lines.slice(7)).toEqual([
      "Video: AVC 1920x1080, HDR10, -",
      "Audio 1: ?, ? ch, -",
      "Subtitle 1: ? (de)",
      "Subtitle 2: ? - Director's commentary",
    ]);
  });
});
