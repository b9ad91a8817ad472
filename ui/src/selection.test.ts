import { describe, expect, it } from "vitest";
import { gridKey } from "./grid_keys";
import {
  extendTo,
  keepShown,
  k_no_selection,
  movePosition,
  pickRow,
  selectAllShown,
  selectOnly,
  type MoveKey,
  type Selection,
} from "./selection";

// Shown order of record indices, e.g. sorted and filtered: positions 0..5.
const shown = [7, 3, 9, 1, 4, 8];
const sel = (set: number[], focus: number | null, anchor: number | null): Selection => ({
  set: new Set(set),
  focus,
  anchor,
});
const plain = (s: Selection) => ({
  set: [...s.set].sort((a, b) => a - b),
  focus: s.focus,
  anchor: s.anchor,
});

describe("pickRow", () => {
  it.each([
    ["plain click", sel([7, 3], 3, 7), 9, "only", sel([9], 9, 9)],
    ["Ctrl+click adds", sel([7], 7, 7), 1, "toggle", sel([7, 1], 1, 1)],
    ["Ctrl+click removes", sel([7, 1], 1, 7), 7, "toggle", sel([1], 7, 7)],
    ["Shift+click down from the anchor", sel([3], 3, 3), 4, "extend", sel([3, 9, 1, 4], 4, 3)],
    ["Shift+click up from the anchor", sel([1], 1, 1), 7, "extend", sel([7, 3, 9, 1], 7, 1)],
    ["Shift again replaces the range", sel([3, 9, 1, 4], 4, 3), 9, "extend", sel([3, 9], 9, 3)],
    ["Shift without an anchor", k_no_selection, 9, "extend", sel([9], 9, 9)],
    ["Shift from a hidden anchor", sel([5], 5, 5), 1, "extend", sel([1], 1, 1)],
    ["Ctrl+arrow moves only the focus", sel([7], 7, 7), 3, "focus", sel([7], 3, 7)],
    ["right-click inside a selection", sel([7, 3, 9], 7, 7), 9, "context", sel([7, 3, 9], 9, 7)],
    ["right-click outside it", sel([7, 3], 3, 7), 8, "context", sel([8], 8, 8)],
  ] as const)("%s", (_name, before, index, how, want) => {
    expect(plain(pickRow(before, index, how, shown))).toEqual(plain(want));
  });

  it("Shift+arrows twice from one row selects three", () => {
    let s = selectOnly(3);
    for (const index of [9, 1]) s = extendTo(s, index, shown);
    expect(plain(s)).toEqual(plain(sel([3, 9, 1], 1, 3)));
  });
});

describe("selectAllShown and keepShown", () => {
  it("Ctrl+A takes every shown row and keeps a shown focus", () => {
    expect(plain(selectAllShown(sel([9], 9, 9), shown))).toEqual(plain(sel(shown, 9, 9)));
    expect(selectAllShown(k_no_selection, shown).focus).toBe(7);
    expect(selectAllShown(k_no_selection, []).set.size).toBe(0);
  });

  it("a filter drops the rows it hides, focus and anchor included", () => {
    const before = sel([7, 3, 9], 9, 7);
    expect(plain(keepShown(before, new Set([3, 9])))).toEqual(plain(sel([3, 9], 9, null)));
    expect(plain(keepShown(before, new Set([1])))).toEqual(plain(sel([], null, null)));
    expect(keepShown(before, new Set(shown))).toBe(before);
  });
});

describe("movePosition", () => {
  // 100 rows, 10 per screen: a page moves 9.
  it.each([
    ["ArrowDown", 5, 6],
    ["ArrowDown", 99, 99],
    ["ArrowDown", -1, 0],
    ["ArrowUp", 5, 4],
    ["ArrowUp", 0, 0],
    ["ArrowUp", -1, 0],
    ["PageDown", 5, 14],
    ["PageDown", 95, 99],
    ["PageDown", -1, 9],
    ["PageUp", 20, 11],
    ["PageUp", 3, 0],
    ["Home", 50, 0],
    ["End", 50, 99],
    ["End", -1, 99],
  ] as const)("%s from %i goes to %i", (key, from, want) => {
    expect(movePosition(key as MoveKey, from, 100, 10)).toBe(want);
  });

  it("has nowhere to go without rows", () => {
    expect(movePosition("ArrowDown", -1, 0, 10)).toBe(-1);
  });
});

describe("gridKey", () => {
  const key = (k: string, mods: Partial<Record<"ctrl" | "shift" | "alt", boolean>> = {}) =>
    gridKey({
      key: k,
      ctrlKey: !!mods.ctrl,
      shiftKey: !!mods.shift,
      altKey: !!mods.alt,
      metaKey: false,
    });
  it.each([
    ["ArrowDown", {}, { move: "ArrowDown", how: "only" }],
    ["ArrowDown", { shift: true }, { move: "ArrowDown", how: "extend" }],
    ["PageUp", { ctrl: true }, { move: "PageUp", how: "focus" }],
    ["End", { shift: true }, { move: "End", how: "extend" }],
    ["Enter", {}, { command: "open" }],
    ["F2", {}, { command: "rename" }],
    ["Delete", {}, { command: "trash" }],
    ["c", { ctrl: true }, { command: "copy" }],
    ["A", { ctrl: true }, { command: "all" }],
    [" ", { ctrl: true }, { command: "toggle" }],
    ["ContextMenu", {}, { command: "menu" }],
    ["F10", { shift: true }, { command: "menu" }],
    ["F10", {}, null],
    ["c", {}, null],
    ["Delete", { shift: true }, null],
    ["ArrowDown", { alt: true }, null],
    ["f", { ctrl: true }, null],
  ] as const)("%j with %j means %j", (k, mods, want) => {
    expect(key(k, mods)).toEqual(want);
  });
});
