import { describe, expect, it } from "vitest";
import { filterWords, foldText, RecordFilter, searchText } from "./filter";
import { defaultSettings } from "./settings";
import { AppStore } from "./store";
import { audio, record, subtitle, video } from "./test_records";

const records = [
  record({ path: "/films/Amélie (2001).mkv", fileType: "Matroska", video: video() }),
  record({
    path: "/music/Tone.flac",
    fileType: "FLAC",
    audio: [audio({ codec: "FLAC", language: "de" })],
  }),
  record({
    path: "/clips/ÉTÉ.mp4",
    fileType: "MPEG-4",
    video: video({
      codec: "HEVC",
      codecId: "hvc1",
      codecFriendly: "H.265",
      width: 3840,
      height: 2160,
    }),
    audio: [audio({ codec: "AC-3", codecFriendly: "Dolby Digital", language: "fr" })],
  }),
  record({ path: "/broken/odd.avi", fileType: "AVI", warnings: ["Truncated file"] }),
  record({
    path: "/green/Frozen planet.mkv",
    video: video({ codec: "AVC", codecFriendly: "", codecId: "V_MPEG4/ISO/AVC", bitDepth: 10 }),
    audio: [audio({ codec: "E-AC-3", codecFriendly: "", codecId: "", language: "en-US" })],
    subtitles: [subtitle({ codec: "UTF-8", language: "fre", title: "Commentary" })],
  }),
];

describe("foldText and filterWords", () => {
  it.each([
    ["Amélie", "amelie"],
    ["ÉTÉ", "ete"],
    ["Straße", "straße"],
    ["plain ASCII", "plain ascii"],
  ])("folds %j to %j", (text, want) => expect(foldText(text)).toBe(want));

  it.each([
    ["", []],
    ["   ", []],
    ["  HEVC   fr ", ["hevc", "fr"]],
    ["Amélie\t2001", ["amelie", "2001"]],
  ])("splits %j into %j", (query, want) => expect(filterWords(query)).toEqual(want));
});

describe("RecordFilter", () => {
  it.each([
    ["amelie", [0]],
    ["AMÉLIE 2001", [0]],
    ["ete", [2]],
    ["matroska", [0]],
    ["avc", [0, 4]],
    ["avc1", [0, 4]],
    ["h.265", [2]],
    ["hevc", [2]],
    ["dolby", [2]],
    ["3840x2160", [2]],
    ["1920x1080", [0, 4]],
    ["de", [1]],
    ["fr hevc", [2]],
    ["fr avc", [4]],
    ["truncated", [3]],
    ["/music/", [1]],
    ["mp4", [2]],
    // Other spellings of a codec, from the one table.
    ["h265", [2]],
    ["x265", [2]],
    ["x264", [0, 4]],
    ["ac3", [2, 4]],
    ["eac3", [4]],
    ["10bit", [4]],
    ["10-bit", [4]],
    // Languages: codes, names and region forms; subtitle languages and titles count.
    ["eng", [4]],
    ["english", [4]],
    ["en", [4]],
    ["french", [2, 4]],
    ["fra", [2, 4]],
    ["commentary", [4]],
    // A two-letter code finds only languages: not "Frozen", "green" or "planet".
    ["fr", [2, 4]],
    ["ne", []],
    ["it", []],
  ])("%j matches records %j", (query, want) => {
    const m = new RecordFilter(records).matches(query)!;
    expect([...m.keys()].filter((i) => m[i] === 1)).toEqual(want);
  });

  it("has no marks for an empty query", () => {
    expect(new RecordFilter(records).matches("  ")).toBeNull();
  });

  it("gives the same answer typing on as typed at once, and after deleting letters", () => {
    const f = new RecordFilter(records);
    const shown = (q: string) => {
      const m = f.matches(q);
      return m ? [...m.keys()].filter((i) => m[i] === 1) : null;
    };
    const steps = [
      ...["f", "fl", "fla", "flac", "flac ", "flac d", "flac de", "flac d", "fla", "m"],
      ...["h", "h2", "h26", "h265", "e", "en", "eng", "engl", "h264 en", "h264 e"],
    ];
    for (const q of steps) expect(shown(q), q).toEqual(fresh(q));
  });

  it("agrees with a record-by-record check on a long list, typing on and back", () => {
    const long = Array.from({ length: 2000 }, (_, i) =>
      record({
        path: `/lib/folder${i % 50}/clip_${i}${i % 9 ? "" : "_été"}.mkv`,
        fileType: i % 3 ? "Matroska" : "MPEG-4",
      }),
    );
    const f = new RecordFilter(long);
    const texts = long.map(searchText);
    const naive = (q: string) => {
      const words = filterWords(q);
      return texts.flatMap((t, i) => (words.every((w) => t.includes(w)) ? [i] : []));
    };
    const steps = [
      "c",
      "cl",
      "clip_1",
      "clip_19",
      "clip_19 ete",
      "clip_1",
      "folder4 mpeg",
      "4 mpeg",
    ];
    for (const q of steps) {
      const m = f.matches(q)!;
      expect(
        [...m.keys()].filter((i) => m[i] === 1),
        q,
      ).toEqual(naive(q));
    }
  });

  it("matches no word across two fields", () => {
    expect(searchText(records[0]!)).toContain("matroska\navc");
    expect(new RecordFilter(records).matches("matroskaavc")).toEqual(new Uint8Array(5));
  });
});

function fresh(q: string): number[] | null {
  const m = new RecordFilter(records).matches(q);
  return m ? [...m.keys()].filter((i) => m[i] === 1) : null;
}

describe("shown rows while typing", () => {
  it("are the rows a fresh list shows for the same text, in display order", () => {
    const many = Array.from({ length: 300 }, (_, i) =>
      record({ path: `/d${i % 7}/n${(i * 37) % 300}${i % 3 ? "é" : ""}.mkv` }),
    );
    const typing = new AppStore(defaultSettings("id"));
    typing.replaceResults(many);
    for (const text of ["d", "d1", "d1 ", "d1 n", "d1 n2", "d1 n", "d1", "e", "é n1", ""]) {
      typing.setFilter(text);
      const fresh = new AppStore(defaultSettings("id"));
      fresh.replaceResults(many);
      fresh.setFilter(text);
      expect(typing.shownOrder(), text).toEqual(fresh.shownOrder());
    }
    expect(typing.shownOrder()).toHaveLength(300);
  });

  it("drop a renamed row the filter now hides from the selection", () => {
    const store = new AppStore(defaultSettings("id"));
    store.replaceResults([record({ path: "/a/clip.mkv" }), record({ path: "/a/clip2.mkv" })]);
    store.setFilter("clip");
    store.select(0);
    store.changeRecords((r, i) =>
      i === 0 ? { ...r, path: "/a/other.mkv", fileName: "other.mkv" } : r,
    );
    expect(store.shownOrder()).toEqual([1]);
    expect(store.state.selected).toBeNull();
    expect(store.state.selectedSet.size).toBe(0);
  });
});
