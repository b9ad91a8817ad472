import { describe, expect, it } from "vitest";
import { columnByKey, k_columns, k_default_visible, k_reset_visible } from "./columns";
import { audio, record, subtitle, video } from "./test_records";

const cell = (key: string, r = record()) => columnByKey(key)!.value(r, "decimal");

describe("the optional delivery columns", () => {
  it("are off at first start and after a reset, and listed in the menu", () => {
    const extra = [
      "profile",
      "chroma",
      "scan",
      "hdr",
      "depth",
      "channels",
      "langs",
      "subs",
      "modified",
    ];
    for (const key of extra) {
      expect(k_default_visible).not.toContain(key);
      expect(k_reset_visible).not.toContain(key);
    }
    expect(k_reset_visible).toContain("crc");
    expect(k_columns.map((c) => c.key)).toEqual(expect.arrayContaining(extra));
  });

  it("write each record's value, a dash where it has none", () => {
    const cases: [string, ReturnType<typeof record>, string][] = [
      ["profile", record({ video: video({ profile: "High@L4.1" }) }), "High@L4.1"],
      ["profile", record(), "-"],
      ["scan", record({ video: video({ scanType: "Interlaced TFF" }) }), "Interlaced TFF"],
      ["hdr", record({ video: video({ hdrFormat: "HDR10+" }) }), "HDR10+"],
      ["hdr", record({ video: video() }), "-"],
      // The video's depth counts first, else the first audio track's.
      [
        "depth",
        record({ video: video({ bitDepth: 10 }), audio: [audio({ bitDepth: 24 })] }),
        "10-bit",
      ],
      ["depth", record({ audio: [audio({ bitDepth: 24 })] }), "24-bit"],
      ["depth", record({ audio: [audio()] }), "-"],
      [
        "channels",
        record({ audio: [audio({ channels: 6, channelLayout: "C L R Ls Rs LFE" })] }),
        "5.1",
      ],
      [
        "channels",
        record({ audio: [audio({ channels: 8, channelLayout: "L R C LFE Lb Rb Ls Rs" })] }),
        "7.1",
      ],
      ["channels", record({ audio: [audio({ channels: 1, channelLayout: "M" })] }), "1.0"],
      ["channels", record({ audio: [audio({ channels: 2 })] }), "2 ch"],
      ["channels", record(), "-"],
      [
        "langs",
        record({
          audio: [
            audio({ language: "en" }),
            audio({ language: "de" }),
            audio({ language: "en" }),
            audio(),
          ],
        }),
        "en, de",
      ],
      ["langs", record({ audio: [audio()] }), "-"],
      [
        "subs",
        record({
          subtitles: [
            subtitle({ language: "fr" }),
            subtitle({ codec: "UTF-8", codecFriendly: "SubRip" }),
            subtitle(),
          ],
        }),
        "fr, SubRip, ?",
      ],
      ["modified", record({ modified: "2024-05-01 10:00:00" }), "2024-05-01 10:00:00"],
    ];
    for (const [key, r, want] of cases) expect(cell(key, r), key).toBe(want);
  });
});
