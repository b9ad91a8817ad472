#!/usr/bin/env node
// Two interface timings in the real Kestrova window (Xvfb + WebKitWebDriver), each a ratio
// against its baseline measured in the same run:
//   - live rows: a real scan of 10,000 empty files (the host runs a stand-in analyser that
//     answers at once): the time from the drop to the first rows on screen against the time
//     from the drop to the scan's end (goal ≤ 0.2);
//   - duplicate review: "Find duplicates" answered with 10,000 sets of two copies, from the
//     answer reaching the page to the sets on screen, against the main grid's time from a scan
//     answer with the same 20,000 rows to the grid on screen (goal ≤ 1.5).
//
// Usage: node bench/ui_review.mjs [files]   (program: $KVR_BINARY, else build/kestrova)
// Needs the end-to-end test packages: (cd tests/e2e && npm ci).

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { openKestrova, repoRoot } from "../tests/e2e/harness.mjs";

const files = Number(process.argv[2] ?? 10_000);
const sets = 10_000;

// A stand-in for node:test's context: the harness registers its clean-up here.
const cleanups = [];
const t = { name: "ui_review", after: (fn) => cleanups.push(fn) };

const drop = (d, folder) =>
  d.executeScript(
    `window.__bench.dropAt = performance.now();
     window.dispatchEvent(new CustomEvent("kestrova:event", {detail: JSON.stringify({event: "shell:drop", payload: {kind: "drop", paths: [arguments[0]]}})}))`,
    folder,
  );

// Runs in the page: the first frame with new rows while the scan runs, and the frame where the
// scan has ended and the grid shows every file.
const watchLive = `
  const n = arguments[0];
  window.__bench = {};
  const poll = () => {
    const b = window.__bench;
    const scanning = !!document.querySelector(".scanbar");
    if (b.dropAt !== undefined && b.firstRowsAt === undefined && scanning && document.querySelector(".grow"))
      b.firstRowsAt = performance.now();
    if (!scanning && document.querySelector(".count")?.textContent === n + " file(s)") {
      b.endAt = performance.now();
      return;
    }
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
`;

async function liveRows() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "kvr-live-bench-"));
  cleanups.push(() => fs.rmSync(root, { recursive: true, force: true }));
  for (let f = 0; f < 50; f++) fs.mkdirSync(`${root}/part ${f}`);
  for (let i = 0; i < files; i++) fs.writeFileSync(`${root}/part ${i % 50}/clip ${i}.mkv`, "");
  const app = await openKestrova(t, {
    env: { KVR_MEDIAINFO: path.join(repoRoot, "tests/fixtures/fake-jobs/fast-mediainfo") },
  });
  const d = app.driver;
  await app.waitFor(() => app.windowTitle().then((x) => x.startsWith("Kestrova v")), {
    message: "the interface to start",
  });
  await d.executeScript(watchLive, files);
  await drop(d, root);
  await app.waitFor(() => d.executeScript("return window.__bench.endAt"), {
    timeout: 1_800_000,
    interval: 500,
    message: "the scan's end",
  });
  const b = await d.executeScript("return window.__bench");
  await app.quit();
  const first = b.firstRowsAt - b.dropAt;
  const end = b.endAt - b.dropAt;
  return { files, first_rows_ms: Math.round(first), scan_end_ms: Math.round(end), ratio: +(first / end).toFixed(3) };
}

// Runs in the page: answers the next scan_paths and find_duplicates calls itself (the host
// never sees them) with `sets` sets of two copies, and times each answer to its painted view.
const pageSetup = `
  const sets = arguments[0];
  const done = arguments[arguments.length - 1];
  const records = [];
  const found = [];
  for (let i = 0; i < sets; i++) {
    const crc = i.toString(16).toUpperCase().padStart(8, "0");
    const members = [];
    for (const name of ["clip.mkv", "clip (1).mkv"]) {
      const path = "/media/library/folder" + (i % 500) + "/set " + i + "/" + name;
      records.push({ path, fileName: name, fileType: "Matroska", sizeBytes: 1000 + i,
        modified: "2024-05-01 10:00:00", durationMs: 60000, overallBitrate: 1000000, drm: false,
        comment: "", crc, video: null, audio: [], subtitles: [], warnings: [] });
      members.push({ path, mtime: "1700000000000000000", otherNames: [] });
    }
    const first = members[0].path;
    found.push({ crc, size: 1000 + i, waste: 1000 + i, members,
      keep: { first, original: first, shortest: first, oldest: first, newest: first } });
  }
  const answers = {
    scan_paths: JSON.stringify(records),
    find_duplicates: JSON.stringify({ sets: found, hashed: [] }),
  };
  const shown = {
    scan_paths: () => document.querySelector(".count")?.textContent === 2 * sets + " file(s)" && !!document.querySelector(".grow"),
    find_duplicates: () => !!document.querySelector(".dgroup"),
  };
  window.__bench = {};
  window.addEventListener("kestrova:call", (ev) => {
    const call = JSON.parse(ev.detail);
    const answer = answers[call.cmd];
    if (answer === undefined) return;
    ev.stopImmediatePropagation();
    const detail = '{"id":' + call.id + ',"ok":true,"value":' + answer + "}";
    setTimeout(() => {
      const start = performance.now();
      window.dispatchEvent(new CustomEvent("kestrova:reply", { detail }));
      const poll = () => {
        if (shown[call.cmd]()) window.__bench[call.cmd] = performance.now() - start;
        else requestAnimationFrame(poll);
      };
      requestAnimationFrame(poll);
    }, 50);
  }, { capture: true });
  done(true);
`;

async function duplicateView() {
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const grid = [];
  const view = [];
  // A fresh window each round: the machine is shared, so the median of three.
  for (let round = 0; round < 3; round++) {
    const app = await openKestrova(t);
    const d = app.driver;
    await d.manage().setTimeouts({ script: 120_000 });
    await app.waitFor(() => app.windowTitle().then((x) => x.startsWith("Kestrova v")), {
      message: "the interface to start",
    });
    await d.executeAsyncScript(pageSetup, sets);
    await drop(d, "/bench");
    await app.waitFor(() => d.executeScript("return window.__bench.scan_paths"), { timeout: 120_000, message: "the grid" });
    await d.executeScript(`[...document.querySelectorAll("button")].find((b) => b.textContent === "Find duplicates").click()`);
    await app.waitFor(() => d.executeScript("return window.__bench.find_duplicates"), { timeout: 120_000, message: "the sets" });
    const b = await d.executeScript("return window.__bench");
    grid.push(b.scan_paths);
    view.push(b.find_duplicates);
    await app.quit();
  }
  const g = median(grid);
  const v = median(view);
  return { sets, rows: 2 * sets, grid_ms: Math.round(g), sets_view_ms: Math.round(v), ratio: +(v / g).toFixed(2) };
}

try {
  // Each phase prints its figures as soon as it has them.
  const dup = await duplicateView();
  console.log(JSON.stringify({ duplicate_view: { ...dup, goal: "sets view / main grid ≤ 1.5" } }, null, 2));
  const live = await liveRows();
  console.log(JSON.stringify({ live_rows: { ...live, goal: "first rows / scan end ≤ 0.2" } }, null, 2));
} finally {
  for (const fn of cleanups.reverse()) await fn();
}
