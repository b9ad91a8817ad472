import { describe, expect, it } from "vitest";
import type { KeepRule } from "../settings";
import { buildDuplicateSets, hasCopyMark, keptPath, planDeletion, ruleKeeps, setKey } from "./sets";
import { makeRecord } from "./test_record";

const MB = 1_000_000;
const rec = (path: string, crc: string | null, sizeBytes: number) =>
  makeRecord({ path, crc, sizeBytes });

describe("buildDuplicateSets", () => {
  it("orders sets by waste, largest first, and members by path", () => {
    const results = [
      rec("/b/two-1.mkv", "BBBBBBBB", 150 * MB),
      rec("/a/three-z.mkv", "AAAAAAAA", 100 * MB),
      rec("/b/two-0.mkv", "BBBBBBBB", 150 * MB),
      rec("/a/three-b.mkv", "AAAAAAAA", 100 * MB),
      rec("/a/three-a.mkv", "AAAAAAAA", 100 * MB),
      rec("/c/single.mkv", "CCCCCCCC", 5),
    ];
    const sets = buildDuplicateSets(results);
    expect(sets.map((s) => [s.crc, s.size])).toEqual([
      ["AAAAAAAA", 100 * MB],
      ["BBBBBBBB", 150 * MB],
    ]);
    expect(sets[0]!.members.map((m) => m.path)).toEqual([
      "/a/three-a.mkv",
      "/a/three-b.mkv",
      "/a/three-z.mkv",
    ]);
    expect(planDeletion(sets, {}).totalWaste).toBe(350 * MB);
  });

  it("keeps first-appearance order for equal waste", () => {
    const results = [
      rec("/x1", "22222222", 10),
      rec("/y1", "11111111", 10),
      rec("/y2", "11111111", 10),
      rec("/x2", "22222222", 10),
    ];
    expect(buildDuplicateSets(results).map((s) => s.crc)).toEqual(["22222222", "11111111"]);
  });

  it.each([
    ["no CRC", null],
    ["empty CRC", ""],
    ["read failure", "--------"],
    ["empty content", "00000000"],
  ])("never groups records with %s", (_name, crc) => {
    expect(buildDuplicateSets([rec("/a", crc, 0), rec("/b", crc, 0)])).toEqual([]);
  });

  it("never groups equal CRCs of different sizes, and compares CRC text exactly", () => {
    expect(
      buildDuplicateSets([
        rec("/a", "DEADBEEF", 100),
        rec("/b", "DEADBEEF", 101),
        rec("/c", "deadbeef", 100),
      ]),
    ).toEqual([]);
  });
});

describe("keep choices", () => {
  const sets = buildDuplicateSets([
    rec("/s/1", "AAAAAAAA", 100),
    rec("/s/2", "AAAAAAAA", 100),
    rec("/s/3", "AAAAAAAA", 100),
    rec("/t/1", "BBBBBBBB", 50),
    rec("/t/2", "BBBBBBBB", 50),
  ]);

  it("keeps the first member by default and lists the rest set by set", () => {
    expect(planDeletion(sets, {}).deletions.map((d) => [d.path, d.keptPath, d.size])).toEqual([
      ["/s/2", "/s/1", 100],
      ["/s/3", "/s/1", 100],
      ["/t/2", "/t/1", 50],
    ]);
  });

  it("moves deletion to the former keeper when another member is chosen; totals unchanged", () => {
    const keep = { [setKey(sets[0]!)]: "/s/2" };
    expect(keptPath(sets[0]!, keep)).toBe("/s/2");
    const plan = planDeletion(sets, keep);
    expect(plan.deletions.map((d) => d.path)).toEqual(["/s/1", "/s/3", "/t/2"]);
    expect(plan.totalWaste).toBe(250);
  });

  it("falls back to the first member when the chosen path is no longer in the set", () => {
    expect(keptPath(sets[0]!, { [setKey(sets[0]!)]: "/gone" })).toBe("/s/1");
  });
});

describe("file-system sizes", () => {
  it("groups an identical pair whose analysis failed by the size read when hashing", () => {
    // A failed analysis has sizeBytes 0; the hashed size still makes the pair a set.
    const failed = makeRecord({ path: "/m/b.mkv", crc: "ABCDEF01", sizeBytes: 0, hashedSize: 700 });
    const ok = makeRecord({ path: "/m/a.mkv", crc: "ABCDEF01", sizeBytes: 700, hashedSize: 700 });
    const sets = buildDuplicateSets([failed, ok]);
    expect(sets.map((s) => [s.size, s.members.map((m) => m.path)])).toEqual([
      [700, ["/m/a.mkv", "/m/b.mkv"]],
    ]);
  });

  it("never offers zero-byte files, whatever their CRC text", () => {
    const zero = (path: string) =>
      makeRecord({ path, crc: "12345678", sizeBytes: 5, hashedSize: 0 });
    expect(buildDuplicateSets([zero("/a"), zero("/b")])).toEqual([]);
  });
});

describe("keep rules", () => {
  const at = (path: string, mtime?: string) =>
    makeRecord({ path, crc: "AAAAAAAA", sizeBytes: 9, hashedSize: 9, hashedMtime: mtime });
  it.each<[KeepRule, string[], string]>([
    ["first", ["/m/clip (1).mp4", "/m/clip.mp4"], "/m/clip (1).mp4"],
    ["original", ["/m/clip (1).mp4", "/m/clip.mp4"], "/m/clip.mp4"],
    [
      "original",
      ["/m/a/Copy of clip.mp4", "/m/b/clip - Copy.mp4", "/m/c/clip.mp4"],
      "/m/c/clip.mp4",
    ],
    ["original", ["/m/clip_copy.mp4", "/m/clip copy 2.mp4", "/z/clip.mp4"], "/z/clip.mp4"],
    // Every name marked: first in path order.
    ["original", ["/m/x (1).mp4", "/m/x (2).mp4"], "/m/x (1).mp4"],
    ["shortest", ["/m/deep/er/clip.mp4", "/m/longer-name.mp4", "/m/c.mp4"], "/m/c.mp4"],
  ])("%s keeps the right member of %j", (rule, paths, kept) => {
    const [set] = buildDuplicateSets(paths.map((p) => at(p)));
    expect(ruleKeeps(set!, rule)).toBe(kept);
  });

  it("orders times as whole nanoseconds, unknown times last", () => {
    const [set] = buildDuplicateSets([
      at("/a", "1700000000000000002"),
      at("/b", "1700000000000000001"),
      at("/c", "999999999999999999"),
      at("/d"),
    ]);
    expect(ruleKeeps(set!, "oldest")).toBe("/c");
    expect(ruleKeeps(set!, "newest")).toBe("/a");
  });

  it("lets a choice in a set win over the rule", () => {
    const [set] = buildDuplicateSets([at("/m/clip (1).mp4"), at("/m/clip.mp4")]);
    expect(keptPath(set!, {}, "original")).toBe("/m/clip.mp4");
    expect(keptPath(set!, { [setKey(set!)]: "/m/clip (1).mp4" }, "original")).toBe(
      "/m/clip (1).mp4",
    );
  });

  it("recognises copy marks on the name only, not on folders or inner words", () => {
    expect(hasCopyMark("/Copy of films/clip.mp4")).toBe(false);
    expect(hasCopyMark("/m/copyright.mp4")).toBe(false);
    expect(hasCopyMark("/m/Film (2019).mp4")).toBe(false); // a year, not a copy number
    expect(hasCopyMark("/m/clip - Copy (3).mkv")).toBe(true);
  });
});
