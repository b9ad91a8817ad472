import { describe, expect, it } from "vitest";
import { defaultSettings, parseSettings, serializeSettings } from "./settings";

const newId = () => "11111111-2222-4333-8444-555555555555";

describe("parseSettings", () => {
  it.each(["null", "[]", "not json", "", "42"])("starts from the defaults for %j", (text) => {
    expect(parseSettings(text, newId)).toEqual(defaultSettings(newId()));
  });

  it("treats wrong-typed and null values as missing and keeps the good ones", () => {
    const s = parseSettings(
      JSON.stringify({
        visible: 5,
        recursive: false,
        sortDir: 2,
        concurrency: 2.5,
        timeLimit: 0,
        theme: "blue",
        widths: { name: "wide" },
        extensions: ["mp4", 3],
        doubleClick: "reveal",
        binaryUnits: null,
        installId: "kept-id",
        detailsBelow: 2,
        somethingElse: true,
      }),
      newId,
    );
    const d = defaultSettings("kept-id");
    expect(s).toEqual({ ...d, recursive: false, doubleClick: "reveal" });
  });

  it("makes an installId only when it is missing", () => {
    expect(parseSettings("{}", newId).installId).toBe(newId());
    expect(parseSettings('{"installId":"abc"}', newId).installId).toBe("abc");
  });

  it("keeps a time limit of whole seconds between 1 s and a day, else the default", () => {
    expect(parseSettings('{"timeLimit":300}', newId).timeLimit).toBe(300);
    for (const v of ["0", "1.5", "86401", '"60"', "-5"])
      expect(parseSettings(`{"timeLimit":${v}}`, newId).timeLimit).toBeNull();
  });

  it("keeps a custom extension list, an empty one included", () => {
    expect(parseSettings('{"extensions":[]}', newId).extensions).toEqual([]);
    expect(parseSettings('{"extensions":["mkv"]}', newId).extensions).toEqual(["mkv"]);
  });
});

describe("serializeSettings", () => {
  it("writes compact JSON with its keys in order", () => {
    const s = { ...defaultSettings("id"), widths: { size: 140 } };
    // Scrambled member order in the object must not change the text.
    const scrambled = Object.fromEntries(Object.entries(s).reverse()) as typeof s;
    expect(serializeSettings(scrambled)).toBe(
      '{"recursive":true,"autoFit":true,"sortKey":"name","sortDir":1,' +
        '"visible":["name","type","size","dur","vcodec","res","fps","audio","rate"],' +
        '"widths":{"size":140},"concurrency":4,"thorough":false,"timeLimit":null,"theme":"auto",' +
        '"binaryUnits":false,"doubleClick":"play","extensions":null,"remember":true,"installId":"id",' +
        '"hashAllFiles":false,"verifyBytes":true,"keepRule":"first",' +
        '"detailsBelow":0.55,"detailsBeside":0.36,"lastFolder":""}',
    );
  });

  it("round-trips", () => {
    const s = {
      ...defaultSettings("id"),
      extensions: ["mp4"],
      sortDir: -1 as const,
      timeLimit: 120,
    };
    expect(parseSettings(serializeSettings(s), newId)).toEqual(s);
  });
});
