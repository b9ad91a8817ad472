import { describe, expect, it } from "vitest";
import { k_columns, k_natural } from "./columns";
import { displayHead, displayOrder, LazyDisplayOrder } from "./display_order";
import { audio, record, video } from "./test_records";

const names = (recs: ReturnType<typeof record>[], key: string, dir: number) =>
  displayOrder(recs, key, dir).map((i) => recs[i]!.fileName);

describe("displayOrder", () => {
  it("puts files without a duration first, in scan order", () => {
    const recs = [
      record({ fileName: "c", durationMs: 5000 }),
      record({ fileName: "x" }),
      record({ fileName: "a", durationMs: 1000 }),
      record({ fileName: "y" }),
    ];
    expect(names(recs, "dur", 1)).toEqual(["x", "y", "a", "c"]);
    expect(names(recs, "dur", -1)).toEqual(["c", "a", "x", "y"]);
  });

  it.each([
    ["name", ["B.mkv", "a.mkv", "C.mkv"], ["a.mkv", "B.mkv", "C.mkv"]],
    ["type", ["Matroska", "avi", "AVI"], ["AVI", "Matroska", "avi"]],
    ["nope", ["b", "A", "c"], ["A", "b", "c"]],
  ])("sorts by %s", (key, input, expected) => {
    const field = key === "type" ? "fileType" : "fileName";
    const recs = input.map((v) => record({ [field]: v }));
    expect(displayOrder(recs, key, 1).map((i) => recs[i]![field])).toEqual(expected);
  });

  it("compares numbers by value and derived texts lower-cased", () => {
    const recs = [
      record({ fileName: "big", sizeBytes: 10_000, video: video({ width: 640, height: 480 }) }),
      record({ fileName: "small", sizeBytes: 9, audio: [audio({ codec: "opus" })] }),
      record({
        fileName: "mid",
        sizeBytes: 100,
        video: video({ width: 1920, height: 1080 }),
        audio: [audio({ codec: "AAC" })],
      }),
    ];
    expect(names(recs, "size", 1)).toEqual(["small", "mid", "big"]);
    expect(names(recs, "res", -1)).toEqual(["mid", "big", "small"]);
    expect(names(recs, "audio", 1)).toEqual(["big", "mid", "small"]); // "-" < "aac" < "opus"
  });
});

it("matches a plain stable comparison sort for every column and direction", () => {
  let seed = 7;
  const rnd = (m: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % m;
  const pick = <T>(xs: T[]) => xs[rnd(xs.length)]!;
  const recs = Array.from({ length: 2000 }, () =>
    record({
      fileName: pick([
        "a.mkv",
        "B.mkv",
        "b.mkv",
        "Ä.mkv",
        "c.MKV",
        "",
        "a",
        "üa",
        "éb",
        "é",
        "clip_0001.mkv",
        "clip_0001.mkv",
        "clip_00010.mkv",
        "clip_0002.mkv",
        "x\u007fz",
        "x\u007fa",
        "日本.mkv",
        "🎬.mkv",
      ]),
      fileType: pick(["AVI", "avi", "Matroska", ""]),
      sizeBytes: pick([0, 1, 5, 5e12, 2 ** 40]),
      durationMs: rnd(4) * 1000,
      overallBitrate: rnd(3),
      crc: pick([null, "", "0000000A", "FFFFFFFF"]),
      video: pick([null, video({ width: rnd(3) * 100, frameRateMilli: rnd(2) * 25000 })]),
      audio: pick([[], [audio({ codec: "Opus" })], [audio(), audio()]]),
    }),
  );
  for (const col of k_columns)
    for (const dir of [1, -1]) {
      const expected = recs
        .map((_, i) => i)
        .sort((a, b) => {
          const ka = col.sortKey(recs[a]!);
          const kb = col.sortKey(recs[b]!);
          if (col.natural) return k_natural.compare(ka as string, kb as string) * dir || a - b;
          return ka < kb ? -dir : ka > kb ? dir : a - b;
        });
      expect(displayOrder(recs, col.key, dir), `${col.key} ${dir}`).toEqual(expected);
      expect(displayHead(recs, col.key, dir, 37), `head ${col.key} ${dir}`).toEqual(
        expected.slice(0, 37),
      );
    }
});

it.each([
  [
    ["clip 10.mkv", "clip 2.mkv", "clip 1.mkv"],
    ["clip 1.mkv", "clip 2.mkv", "clip 10.mkv"],
  ],
  [
    ["B.mkv", "a.mkv", "Ängel.mkv", "b.mkv"],
    ["a.mkv", "Ängel.mkv", "b.mkv", "B.mkv"],
  ],
  [
    ["ep10", "ep09", "ep9", "ep1"],
    ["ep1", "ep09", "ep9", "ep10"],
  ],
])("sorts names as people read them: %j", (names, want) => {
  const recs = names.map((fileName) => record({ fileName }));
  expect(displayOrder(recs, "name", 1).map((i) => names[i])).toEqual(want);
  expect(displayHead(recs, "name", 1, 2).map((i) => names[i])).toEqual(want.slice(0, 2));
});

it("orders many distinct names as the collator does, both ways", () => {
  let seed = 11;
  const rnd = (m: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % m;
  // Letters that fold outside ASCII or into it (Kelvin sign, dotted I), and units at the edges
  // of what one pass packs; long shared prefixes take several passes.
  const alphabet = [
    "a",
    "B",
    "b",
    "Z",
    "_",
    "0",
    "9",
    "~",
    "é",
    "ü",
    "\u007f",
    "日",
    "🎬",
    "É",
    ".",
    "\u212a",
    "k",
    "\u0130",
    "i",
    "\u03a3",
    "\uffff",
    " ",
    "-",
    "(",
    "1",
    "\u0001",
  ];
  const prefixes = ["", "", "clip_000", "Holiday 2024-01 part ", "HOLIDAY 2024-01 PART 1", "Ü~"];
  // Printable ASCII only: every name has a natural key, and names that share long prefixes
  // (numbers of many digits among them) are bucketed over several passes.
  const ascii = alphabet.filter((c) => /^[ -~]$/.test(c));
  const asciiPrefixes = [
    "clip_",
    "Clip_0000000",
    ...Array.from({ length: 8 }, (_, k) => "Holiday 2024 part ".padEnd(21 + k, "x")),
  ];
  const recs = Array.from({ length: 6000 }, (_, n) => {
    const [pre, chars] = n % 2 ? [prefixes, alphabet] : [asciiPrefixes, ascii];
    let name = pre[rnd(pre.length)]!;
    for (let i = rnd(12); i > 0; i--) name += chars[rnd(chars.length)];
    return record({ fileName: name });
  });
  for (const [dir, part] of [1, -1].flatMap((d) => [[d, 0] as const, [d, 1] as const])) {
    // The ASCII half on its own, then everything together.
    const shown = part ? recs : recs.filter((_, i) => i % 2 === 0);
    const keys = shown.map((r) => r.fileName);
    const expected = shown
      .map((_, i) => i)
      .sort((a, b) => k_natural.compare(keys[a]!, keys[b]!) * dir || a - b);
    expect(displayOrder(shown, "name", dir)).toEqual(expected);
    expect(displayHead(shown, "name", dir, 300)).toEqual(expected.slice(0, 300));
  }
});

it("reads a large order's first rows from its head and computes the rest when read", () => {
  const recs = Array.from({ length: 5000 }, (_, i) =>
    record({ fileName: `${(i * 7919) % 5000}.mkv`, sizeBytes: i % 3 }),
  );
  for (const key of ["name", "size"]) {
    const expected = displayOrder(recs, key, -1);
    const lazy = new LazyDisplayOrder(recs, key, -1, 64);
    expect([0, 1, 63].map((p) => lazy.at(p))).toEqual([0, 1, 63].map((p) => expected[p]));
    expect(lazy.complete).toBe(false);
    expect(lazy.at(64)).toBe(expected[64]);
    expect(lazy.complete).toBe(true);
    expect(lazy.full()).toEqual(expected);
    expect(lazy.length).toBe(5000);
  }
});
