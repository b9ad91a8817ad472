/// <reference types="node" />
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { shownColumns } from "../columns";
import { displayOrder } from "../display_order";
import { makeRecord } from "../duplicates/test_record";
import { csvField, csvText, jsonText } from "./text";

// The shared table of cells, also run by the terminal's export test.
const cases = (
  JSON.parse(
    readFileSync(resolve(process.cwd(), "..", "tests/fixtures/csv_cases.json"), "utf8"),
  ) as { cases: { what: string; text: string; field: string }[] }
).cases;

describe("csvField", () => {
  it.each(cases)("$what", ({ text, field }) => expect(csvField(text)).toBe(field));
});

describe("csvText", () => {
  const clip = makeRecord({ path: "/v/clip, final.mkv", sizeBytes: 1_500_000, durationMs: 65_000 });

  it("writes the shown columns with CRLF between lines and none at the end", () => {
    const cols = shownColumns(["dur", "name", "size"]);
    expect(csvText([clip], [0], cols, "decimal")).toBe(
      'File,Size,Length\r\n"clip, final.mkv",1.50 MB,1:05',
    );
    expect(csvText([clip], [0], cols, "binary")).toBe(
      'File,Size,Length\r\n"clip, final.mkv",1.43 MiB,1:05',
    );
  });

  it("includes the CRC32 column only when shown, and follows the display order", () => {
    const recs = [
      makeRecord({ path: "/a.mkv", sizeBytes: 10, crc: "0A0B0C0D" }),
      makeRecord({ path: "/b.mkv", sizeBytes: 30 }),
    ];
    const order = displayOrder(recs, "size", -1);
    expect(csvText(recs, order, shownColumns(["name"]), "decimal")).toBe("File\r\nb.mkv\r\na.mkv");
    expect(csvText(recs, order, shownColumns(["name", "crc"]), "decimal")).toBe(
      "File,CRC32\r\nb.mkv,-\r\na.mkv,0A0B0C0D",
    );
  });
});

describe("jsonText", () => {
  it("writes full records in display order, two-space indented, in the host's member order", () => {
    const a = makeRecord({ path: "/a.mkv", sizeBytes: 10 });
    // A record edited by the interface may have its members in another order.
    const { path, fileName, ...rest } = makeRecord({
      path: "/b.mkv",
      sizeBytes: 30,
      crc: "FFFFFFFF",
    });
    const b = { ...rest, fileName, path } as typeof a;
    const text = jsonText([a, b], displayOrder([a, b], "size", -1));
    const parsed = JSON.parse(text);
    expect(parsed.map((r: { path: string }) => r.path)).toEqual(["/b.mkv", "/a.mkv"]);
    expect(Object.keys(parsed[0])).toEqual(Object.keys(a));
    expect(parsed[1].crc).toBeNull();
    expect(text.startsWith('[\n  {\n    "path": "/b.mkv",\n    "fileName": "b.mkv",')).toBe(true);
    expect(text.endsWith("\n  }\n]")).toBe(true);
  });
});
