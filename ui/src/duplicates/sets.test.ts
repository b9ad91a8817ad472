import { describe, expect, it } from "vitest";
import { buildDuplicateSets, keptPath, planDeletion, setKey } from "./sets";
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
    expect(planDeletion(sets, {}).deletions).toEqual(["/s/2", "/s/3", "/t/2"]);
  });

  it("moves deletion to the former keeper when another member is chosen; totals unchanged", () => {
    const keep = { [setKey(sets[0]!)]: "/s/2" };
    expect(keptPath(sets[0]!, keep)).toBe("/s/2");
    const plan = planDeletion(sets, keep);
    expect(plan.deletions).toEqual(["/s/1", "/s/3", "/t/2"]);
    expect(plan.totalWaste).toBe(250);
  });

  it("falls back to the first member when the chosen path is no longer in the set", () => {
    expect(keptPath(sets[0]!, { [setKey(sets[0]!)]: "/gone" })).toBe("/s/1");
  });
});
