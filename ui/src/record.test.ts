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

  it("passes a plain list through", () => {
    const list = [{ path: "/a.mkv" }] as unknown as Parameters<typeof unpackRecords>[0];
    expect(unpackRecords(list)).toBe(list);
  });
});
