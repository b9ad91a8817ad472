import { describe, expect, it } from "vitest";
import { extensionsText, parseExtensions } from "./extensions";

describe("parseExtensions", () => {
  it.each([
    ["MP4, .MKV  avi", ["mp4", "mkv", "avi"]],
    ["mp4 ", ["mp4"]],
    ["", []],
    [" ,, \n\t", []],
    ["..ts .", [".ts"]],
    ["mkv mkv,MKV", ["mkv", "mkv", "mkv"]],
    ["ÄVI", ["ävi"]],
  ])("%j gives %j", (text, want) => {
    expect(parseExtensions(text)).toEqual(want);
  });

  it("joins a list with single spaces for the text area", () => {
    expect(extensionsText(["mp4", "mkv", "avi"])).toBe("mp4 mkv avi");
    expect(extensionsText(null)).toBe("");
  });
});
