import { describe, expect, it } from "vitest";
import { visibleRange } from "./virtual";

describe("visibleRange", () => {
  it.each([
    [0, 400, 10_000, [0, 22]],
    [3000, 400, 10_000, [92, 122]],
    [0, 400, 5, [0, 5]],
    [299_700, 400, 10_000, [9982, 10_000]],
  ])("offset %s, height %s, %s rows", (offset, height, n, range) => {
    expect(visibleRange(offset, height, n)).toEqual(range);
  });
});
