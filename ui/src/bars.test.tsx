import { cleanup, render } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { CrcBar, ScanBar, scanDetailText } from "./bars";
import type { CrcProgress, ScanProgress, ScanStats } from "./store";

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

describe("the scan's figures", () => {
  const at = (done: number, total: number): ScanProgress => ({
    phase: "scanning",
    done,
    total,
    file: "",
  });
  const stats = (problems = 0): ScanStats => ({ startedAt: 0, begunAt: 2000, problems });
  it.each<[ScanProgress | null, ScanStats, number, string]>([
    // Still listing folders: only the clock.
    [
      { phase: "counting", done: 0, total: 0, file: "" },
      { ...stats(), begunAt: null },
      1500,
      "0:01",
    ],
    // Too early for an estimate: 3 s of analysis.
    [at(30, 1000), stats(), 5000, "0:05 · 10 files/s"],
    [at(3, 1000), stats(2), 6000, "0:06 · 0.8 files/s · 2 files with problems"],
    // Settled: 100 of 10,000 in 10 s, 990 s left.
    [
      at(100, 10000),
      stats(1),
      12000,
      "0:12 · 10 files/s · about 17 min left · 1 file with problems",
    ],
    [at(50, 60), stats(), 12000, "0:12 · 5.0 files/s · about 5 s left"],
    [at(200, 1400), stats(), 3_602_000, "1:00:02 · 0.1 files/s · about 6 h 0 min left"],
    // All analysed: no time left to tell.
    [at(60, 60), stats(), 12000, "0:12 · 6.0 files/s"],
  ])("%j %j at %i ms: %s", (p, s, now, text) => {
    expect(scanDetailText(p, s, now)).toBe(text);
  });
});
