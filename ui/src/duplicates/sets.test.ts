import { describe, expect, it } from "vitest";
import { currentSets, keptPath, planDeletion, setKey } from "./sets";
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
    expect(keptPath(sets[0]!, { [setKey(sets[0]!)]: "/s/2" }, "original")).toBe("/s/2");
    expect(keptPath(sets[0]!, { [setKey(sets[0]!)]: "/gone" }, "original")).toBe("/s/3");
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

describe("currentSets", () => {
  it("keeps the host's sets and order while every member is listed, drops sets left alone", () => {
    const sets = [hostSet(["/a", "/b"], 5), hostSet(["/c", "/d"], 9, {}, "CCCCCCCC")];
    expect(currentSets(sets, listed("/a", "/b", "/c", "/d"))).toEqual(sets);
    expect(currentSets(sets, listed("/a", "/b", "/c")).map((s) => s.crc)).toEqual(["AAAAAAAA"]);
  });
});
