import { describe, expect, it } from "vitest";
import { makeRecord } from "../duplicates/test_record";
import { menuItems, menuPosition } from "./menu";

describe("menuPosition", () => {
  it.each([
    [[100, 50, 1000, 700], { left: 100, top: 50 }],
    [[980, 680, 1000, 700], { left: 790, top: 470 }],
    [[795, 100, 1000, 700], { left: 790, top: 100 }],
    [[10, 471, 1000, 700], { left: 10, top: 470 }],
  ] as const)("at %j opens at %j", ([x, y, w, h], want) => {
    expect(menuPosition(x, y, w, h)).toEqual(want);
  });
});

describe("menuItems", () => {
  it.each([
    [null, 6],
    ["", 6],
    ["1A2B3C4D", 7],
    ["--------", 7],
  ])("a record with crc %j has %i items", (crc, n) => {
    const items = menuItems(makeRecord({ path: "/a.mkv", crc }));
    expect(items).toHaveLength(n);
    expect(items.map((i) => i.action).includes("copyCrc")).toBe(n === 7);
    expect(items.at(-1)).toMatchObject({ action: "trash", danger: true });
    expect(items.at(-2)).toMatchObject({ action: "rename", sep: true });
  });
});
