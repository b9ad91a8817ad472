import { describe, expect, it } from "vitest";
import { currentSets, keptPath, keptPaths, planDeletion, setKey } from "./sets";
import { hostSet, makeRecord } from "./test_record";

const listed = (...paths: string[]) => paths.map((path) => makeRecord({ path }));

describe("keep choices", () => {
  const sets = [
    hostSet(["/s/1", "/s/2", "/s/3"], 100, { original: "/s/3" }),
    hostSet(["/t/1", "/t/2"], 50, {}, "BBBBBBBB"),
  ];

  it("keeps the rule's member and lists the rest set by set, with the times they were hashed", () => {
    const plan = planDeletion(sets, {}, "original");
    expect(plan.deletions.map((d) => [d.path, d.keptPath, d.size, d.mtime])).toEqual([
      ["/s/1", "/s/3", 100, "17"],
      ["/s/2", "/s/3", 100, "17"],
      ["/t/2", "/t/1", 50, "17"],
    ]);
    expect(plan.totalWaste).toBe(250);
  });

  it("lets the user's choice win over the rule; a choice no longer in the set does not count", () => {
    expect(keptPath(sets[0]!, { [setKey(sets[0]!)]: ["/s/2"] }, "original")).toBe("/s/2");
    expect(keptPath(sets[0]!, { [setKey(sets[0]!)]: ["/gone"] }, "original")).toBe("/s/3");
  });

  it("falls back to the first member when the rule's member left the set", () => {
    const [now] = currentSets(sets, listed("/s/1", "/s/2"));
    expect(now!.members.map((m) => m.path)).toEqual(["/s/1", "/s/2"]);
    expect(now!.waste).toBe(100);
    expect(keptPath(now!, {}, "original")).toBe("/s/1");
  });

  it("sends every name of a copy, so its space is freed", () => {
    const set = hostSet(["/a", "/b"], 10);
    set.members[1]!.otherNames = ["/b-link"];
    expect(planDeletion([set], {}).deletions.map((d) => d.path)).toEqual(["/b", "/b-link"]);
  });
});

describe("keeping one, several or all, and the reference folder", () => {
  // Three copies of 100 bytes, the middle one with a second name; a pair of 50 bytes.
  const big = hostSet(["/lib/a", "/ref/b", "/lib/c"], 100);
  big.members[1]!.otherNames = ["/lib/b-link"];
  const pair = hostSet(["/lib/x", "/lib/y"], 50, {}, "BBBBBBBB");
  const sets = [big, pair];
  const key = setKey(big);
  it.each<[string, Record<string, string[]>, string, string[], number, number, number]>([
    // what, choices, reference, paths that go, bytes freed, sets touched, sets skipped
    ["the rule", {}, "", ["/ref/b", "/lib/b-link", "/lib/c", "/lib/y"], 250, 2, 0],
    [
      "keep several",
      { [key]: ["/lib/a", "/lib/c"] },
      "",
      ["/ref/b", "/lib/b-link", "/lib/y"],
      150,
      2,
      0,
    ],
    [
      "keep all: the set is skipped",
      { [key]: ["/lib/a", "/ref/b", "/lib/c"] },
      "",
      ["/lib/y"],
      50,
      1,
      1,
    ],
    // The reference copy is kept instead of the rule's; its other name goes nowhere.
    ["a reference folder", {}, "/ref", ["/lib/a", "/lib/c", "/lib/y"], 250, 2, 0],
    [
      "a reference folder given with a slash",
      {},
      "/ref/",
      ["/lib/a", "/lib/c", "/lib/y"],
      250,
      2,
      0,
    ],
    // A hard link's other name in the reference folder keeps the whole file.
    ["a reference name of a link", {}, "/lib/b-link", ["/lib/a", "/lib/c", "/lib/y"], 250, 2, 0],
    [
      "a choice beside the reference",
      { [key]: ["/lib/c"] },
      "/ref",
      ["/lib/a", "/lib/y"],
      150,
      2,
      0,
    ],
    [
      "a folder whose name only starts alike",
      {},
      "/re",
      ["/ref/b", "/lib/b-link", "/lib/c", "/lib/y"],
      250,
      2,
      0,
    ],
    ["every file in the reference folder", {}, "/", [], 0, 0, 2],
  ])("%s", (_what, keep, reference, going, bytes, touched, skipped) => {
    const plan = planDeletion(sets, keep, "first", reference);
    expect(plan.deletions.map((d) => d.path)).toEqual(going);
    expect({ bytes: plan.bytes, touched: plan.touched, skipped: plan.skipped }).toEqual({
      bytes,
      touched,
      skipped,
    });
    expect(plan.totalWaste).toBe(250);
    // Every copy that goes is checked against a copy that stays.
    for (const d of plan.deletions)
      expect(
        keptPaths(
          sets.find((s) => s.size === d.size)!,
          keep,
          "first",
          reference,
        ),
      ).toContain(d.keptPath);
  });
});

describe("currentSets", () => {
  it("keeps the host's sets and order while every member is listed, drops sets left alone", () => {
    const sets = [hostSet(["/a", "/b"], 5), hostSet(["/c", "/d"], 9, {}, "CCCCCCCC")];
    expect(currentSets(sets, listed("/a", "/b", "/c", "/d"))).toEqual(sets);
    expect(currentSets(sets, listed("/a", "/b", "/c")).map((s) => s.crc)).toEqual(["AAAAAAAA"]);
  });
});
