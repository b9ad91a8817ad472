import { describe, expect, it } from "vitest";
import { columnNeeds, fitWidths, k_name_floor, longestTexts } from "./auto_fit";
import { columnByKey, shownColumns } from "./columns";
import { record, video } from "./test_records";

describe("auto-fit", () => {
  const cols = shownColumns(["name", "type", "size", "res", "audio"]);
  // Needs: File 160 (its floor), Type 100, Size 90, Resolution 110, Audio 200.
  const needs = { needs: [160, 100, 90, 110, 200], headers: [60, 60, 60, 110, 70] };

  it.each([
    ["gives the File column the rest", 1000, [500, 100, 90, 110, 200]],
    ["shrinks the File column first", 660, [160, 100, 90, 110, 200]],
    ["then the text columns, never numbers or resolution", 570, [160, 78, 90, 110, 132]],
    ["and scrolls once the text columns are at their headers", 400, [160, 60, 90, 110, 70]],
  ])("%s (%i px)", (_what, available, expected) => {
    const widths = fitWidths(cols, needs, available);
    expect(widths).toEqual(expected);
    if (available >= 490) expect(widths.reduce((a, b) => a + b, 0)).toBe(Math.max(available, 490));
  });

  it("shares spare width by need when the File column is hidden", () => {
    const two = shownColumns(["size", "res"]);
    expect(fitWidths(two, { needs: [100, 100], headers: [60, 60] }, 300)).toEqual([150, 150]);
  });

  it("finds the longest texts of a column, distinct, longest first", () => {
    const sizes = [5, 149_600_000, 353_000, 149_600_000, 12_000_000_000].map((b) =>
      record({ sizeBytes: b }),
    );
    expect(longestTexts(columnByKey("size")!, sizes, "decimal", 2)).toEqual([
      "149.60 MB",
      "353.00 KB",
    ]);
  });

  it("needs the widest value or the header with its sort mark, padding included", () => {
    const measure = { cell: (t: string) => t.length * 7, header: (t: string) => t.length * 8 };
    const recs = [record({ sizeBytes: 149_600_000, video: video({ width: 1280, height: 720 }) })];
    const { needs, headers } = columnNeeds(
      shownColumns(["name", "size", "res"]),
      recs,
      "decimal",
      measure,
    );
    expect(needs[0]).toBe(k_name_floor);
    // "149.60 MB" (9 × 7 = 63) beats "Size ▼" (6 × 8 = 48); padding 25.
    expect(needs[1]).toBe(63 + 25);
    // "Resolution ▼" (12 × 8 = 96) beats "1280x720" (8 × 7 = 56).
    expect(needs[2]).toBe(96 + 25);
    expect(headers[2]).toBe(96 + 25);
  });
});
