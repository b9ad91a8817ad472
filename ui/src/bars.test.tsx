import { cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { CrcBar, ScanBar } from "./bars";
import type { CrcProgress, ScanProgress } from "./store";

afterEach(cleanup);

const parts = (container: Element) => ({
  text: container.querySelector(".scantext")?.textContent,
  fill: (container.querySelector(".pfill") as HTMLElement | null)?.style.width ?? null,
  file: container.querySelector(".scanfile")?.textContent ?? null,
  cancel: container.querySelector("button") !== null,
});

describe("ScanBar", () => {
  it.each<[ScanProgress | null, ReturnType<typeof parts>]>([
    [null, { text: "Scanning folders...", fill: null, file: null, cancel: true }],
    [
      { phase: "counting", done: 0, total: 0, file: "" },
      { text: "Scanning folders...", fill: null, file: null, cancel: true },
    ],
    [
      { phase: "scanning", done: 0, total: 0, file: "a.mkv" },
      { text: "Analyzing 0 / 0", fill: null, file: "a.mkv", cancel: true },
    ],
    [
      { phase: "scanning", done: 1, total: 4, file: "b.mkv" },
      { text: "Analyzing 1 / 4", fill: "25%", file: "b.mkv", cancel: true },
    ],
    [
      { phase: "finalizing", done: 3, total: 4, file: "" },
      { text: "Building results (4 files)...", fill: "100%", file: null, cancel: false },
    ],
  ])("%j", (progress, expected) => {
    const { container } = render(<ScanBar progress={progress} onCancel={() => undefined} />);
    expect(parts(container)).toEqual(expected);
  });
});

describe("CrcBar", () => {
  it.each<[CrcProgress, ReturnType<typeof parts>]>([
    [
      { done: 0, total: 0, file: "" },
      { text: "Preparing to hash files...", fill: null, file: null, cancel: true },
    ],
    [
      { done: 2, total: 8, file: "c.mkv" },
      { text: "Hashing for duplicates 2 / 8", fill: "25%", file: "c.mkv", cancel: true },
    ],
    [
      { done: 1, total: 4, file: "big.mkv — 37%", checking: true },
      { text: "Checking copies 1 / 4", fill: "25%", file: "big.mkv — 37%", cancel: true },
    ],
  ])("%j", (progress, expected) => {
    const { container } = render(<CrcBar progress={progress} onCancel={() => undefined} />);
    expect(parts(container)).toEqual(expected);
  });
});
