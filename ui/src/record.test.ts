import { describe, expect, it } from "vitest";
import { unpackRecords, type PositionalRecords } from "./record";

describe("unpackRecords", () => {
  it("rebuilds the records of the positional form, nested parts and lists included", () => {
    const positional: PositionalRecords = {
      layout: [
        "path",
        "crc",
        ["video", 1, ["codec", "width"]],
        ["audio", 2, ["codec", "language"]],
        "warnings",
      ],
      rows: [
        [
          "/a.mkv",
          null,
          ["HEVC", 3840],
          [
            ["AAC", "en"],
            ["AC-3", "de"],
          ],
          [],
        ],
        ["/b.flac", "0000ABCD", null, [], ["Truncated"]],
      ],
    };
    expect(unpackRecords(positional)).toEqual([
      {
        path: "/a.mkv",
        crc: null,
        video: { codec: "HEVC", width: 3840 },
        audio: [
          { codec: "AAC", language: "en" },
          { codec: "AC-3", language: "de" },
        ],
        warnings: [],
      },
      { path: "/b.flac", crc: "0000ABCD", video: null, audio: [], warnings: ["Truncated"] },
    ]);
  });

  it("keeps the first video track and recurring colour descriptions once", () => {
    const video = (codec: string, range: string) => [codec, ["BT.709", "BT.709", "BT.709", range]];
    const layout: PositionalRecords["layout"] = [
      "path",
      ["video", 1, ["codec", ["colour", 1, ["primaries", "transfer", "matrix", "range"]]]],
      ["videoTracks", 2, ["codec", ["colour", 1, ["primaries", "transfer", "matrix", "range"]]]],
    ];
    const rows = [
      ["/a.mkv", video("AVC", "Full"), [video("AVC", "Full"), video("HEVC", "Limited")]],
      ["/b.mkv", video("AVC", "Full"), [video("AVC", "Full")]],
      ["/c.flac", null, []],
    ];
    const [a, b, c] = unpackRecords({ layout, rows }) as unknown as {
      video: { codec: string; colour: { range: string } } | null;
      videoTracks: { codec: string; colour: { range: string } }[];
    }[];
    expect(a!.videoTracks[0]).toBe(a!.video);
    expect(a!.videoTracks.map((t) => [t.codec, t.colour.range])).toEqual([
      ["AVC", "Full"],
      ["HEVC", "Limited"],
    ]);
    expect(b!.video!.colour).toBe(a!.video!.colour);
    expect(a!.videoTracks[1]!.colour).not.toBe(a!.video!.colour);
    expect(c!.video).toBeNull();
    expect(c!.videoTracks).toEqual([]);
  });

  it("passes a plain list through", () => {
    const list = [{ path: "/a.mkv" }] as unknown as Parameters<typeof unpackRecords>[0];
    expect(unpackRecords(list)).toBe(list);
  });
});
