#!/usr/bin/env node
// Results grid with 100,000 records in the real Kestrova window (Xvfb + WebKitWebDriver):
//   - time from the scan_paths answer arriving in the page to the grid on screen,
//   - time of a re-sort by each column (header click to the next painted frame),
//   - row elements while scrolling (must stay at the visible rows plus 16),
//   - the filter field: time per keystroke (typing, then deleting letters) from the input event
//     to the rendered grid and to the next painted frame, against a plain Array.filter of the
//     lower-cased file names in the same page (plus one frame),
//   - memory of the web content process before and after the records of a real scan arrive
//     (the host scans that many empty files with a stand-in analyser that answers at once).
// The baseline, measured in the same page and run, is JSON.parse of the same answer text: the
// least any interface has to do with the answer.
//
// Usage: node bench/ui_grid.mjs [records]   (program: $KVR_BINARY, else build/kestrova;
//        KVR_BENCH_NO_SCAN=1 leaves out the memory phase, which takes minutes)
// Needs the end-to-end test packages: (cd tests/e2e && npm ci).

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { openKestrova, repoRoot } from "../tests/e2e/harness.mjs";

const count = Number(process.argv[2] ?? 100_000);

// A stand-in for node:test's context: the harness registers its clean-up here.
const cleanups = [];
const t = { name: "ui_grid", after: (fn) => cleanups.push(fn) };

/** Resident and proportional memory (MiB) of the web content processes of this run. */
function webProcessMemory(groupId) {
  let rss = 0;
  let pss = 0;
  for (const pid of fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (!comm.startsWith("WebKitWebProces") || Number(fields[2]) !== groupId) continue;
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]) / 1024;
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) / 1024;
    } catch {
      // the process went away while we looked
    }
  }
  return { rss: Math.round(rss), pss: Math.round(pss) };
}

// Runs in the page: answers the next scan_paths call itself with `n` generated records, sent
// through the same reply event the shell uses, and times the answer until the grid is painted.
const pageSetup = `
  const n = arguments[0];
  const done = arguments[arguments.length - 1];
  let seed = 12345;
  const rnd = (m) => ((seed = (seed * 48271) % 2147483647) % m);
  const types = ["Matroska", "MPEG-4", "AVI", "WebM", "Wave", "FLAC"];
  const vcodecs = ["AVC", "HEVC", "VP9", "AV1", "MPEG-4 Visual"];
  const acodecs = ["AAC", "AC-3", "Opus", "FLAC", "PCM"];
  const records = [];
  for (let i = 0; i < n; i++) {
    const name = "clip_" + String(rnd(1e9)).padStart(9, "0") + "_" + i + ".mkv";
    const hasVideo = rnd(10) > 1;
    records.push({
      path: "/media/library/folder" + (i % 500) + "/" + name, fileName: name,
      fileType: types[rnd(types.length)], sizeBytes: rnd(4e9), modified: "2024-05-01 10:00:00",
      durationMs: rnd(7.2e6), overallBitrate: rnd(4e7), drm: false, comment: "", crc: null,
      video: hasVideo ? { codec: vcodecs[rnd(5)], codecId: "", codecFriendly: "", codecUrl: "",
        width: 640 + rnd(3200), height: 360 + rnd(1800), displayAspect: "16:9",
        frameRateMilli: [23976, 25000, 29970, 60000][rnd(4)], frameCount: null, bitDepth: 8,
        hdrFormat: null, bitrate: rnd(3e7), sizeBytes: 0 } : null,
      audio: Array.from({ length: rnd(3) }, () => ({ codec: acodecs[rnd(5)], codecId: "",
        codecFriendly: "", codecUrl: "", language: "en", channels: 2, sampleRate: 48000,
        bitrate: 192000, bitrateMode: "CBR", durationMs: 0, sizeBytes: 0 })),
      subtitles: [], warnings: [],
    });
  }
  window.__benchNames = records.map((r) => r.fileName);
  // Only the answer text is kept: the generated objects are left to the collector.
  let answer = JSON.stringify(records);
  records.length = 0;
  window.__bench = {};
  window.addEventListener("kestrova:call", (ev) => {
    const call = JSON.parse(ev.detail);
    if (call.cmd !== "scan_paths") return;
    ev.stopImmediatePropagation(); // the host never sees this call
    let detail = '{"id":' + call.id + ',"ok":true,"value":' + answer + "}";
    answer = null;
    const t0 = performance.now();
    JSON.parse(detail);
    window.__bench.parseMs = performance.now() - t0;
    setTimeout(() => {
      const start = performance.now();
      window.dispatchEvent(new CustomEvent("kestrova:reply", { detail }));
      // The bridge has parsed the answer and resolved the call; the interface takes over.
      const received = performance.now();
      window.__bench.receiveMs = received - start;
      detail = null;
      const poll = () => {
        const count = document.querySelector(".count");
        if (document.querySelector(".grow") && count && count.textContent === n + " file(s)")
        {
          window.__bench.answerToGridMs = performance.now() - received;
          window.__bench.replyToGridMs = performance.now() - start;
          // ...and once the rest of the display order is computed, in a task after that paint
          // (queued after this one: the second timeout runs after it).
          setTimeout(() => setTimeout(() => {
            window.__bench.answerToSettledMs = performance.now() - received;
          }, 0), 0);
        }
        else requestAnimationFrame(poll);
      };
      requestAnimationFrame(poll);
    }, 50);
  }, { capture: true });
  done(true);
`;

// Runs in the page, for the memory phase: times a real scan's answer from the shell to the grid.
const pageWatchGrid = `
  const n = arguments[0];
  window.__bench = {};
  // The job's last event leaves the host just before its answer.
  window.addEventListener("kestrova:event", (ev) => {
    if (ev.detail.includes('"scan:done"')) window.__bench.doneAt = performance.now();
  }, { capture: true });
  window.addEventListener("kestrova:reply", (ev) => {
    // The scan's answer: the count of the records sent while it ran (or, from a host that
    // does not send them early, the one large reply or the one to be fetched).
    const isScanAnswer =
      ev.detail.includes('"streamed":') ||
      ev.detail.length >= 1e6 ||
      ev.detail.includes('"fetch":');
    if (window.__bench.replyAt || !isScanAnswer) return;
    const start = performance.now();
    window.__bench.replyAt = start;
    const poll = () => {
      if (document.querySelector(".count")?.textContent === n + " file(s)")
        window.__bench.deliveryToGridMs = performance.now() - start;
      else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  }, { capture: true });
`;

/** `n` empty files with varied names in 500 folders under `root`. */
function makeFiles(root, n) {
  let seed = 4242;
  const rnd = (m) => ((seed = (seed * 48271) % 2147483647) % m);
  const words = ["Holiday", "concert", "Interview", "clip", "Family", "drone", "Lecture", "trailer"];
  for (let f = 0; f < 500; f++) fs.mkdirSync(`${root}/Folder ${f}`, { recursive: true });
  for (let i = 0; i < n; i++) {
    const name = `${words[rnd(words.length)]} ${2000 + rnd(25)}-${rnd(12) + 1} part ${rnd(1e6)} ${i}.mkv`;
    fs.writeFileSync(`${root}/Folder ${i % 500}/${name}`, "");
  }
}

// Runs in the page: clicks one header and times it until the next frame after the re-render.
const timeSort = `
  const key = arguments[0];
  const done = arguments[arguments.length - 1];
  const cell = document.querySelector('.ghcell[data-key="' + key + '"]');
  const before = cell.textContent;
  const start = performance.now();
  cell.click();
  const wait = () => {
    if (cell.textContent !== before)
      requestAnimationFrame(() => {
        const shown = performance.now() - start;
        // The rest of the order is computed in a task after that paint; this one runs next.
        setTimeout(() => done({ shown, settled: performance.now() - start }), 0);
      });
    else requestAnimationFrame(wait);
  };
  wait();
`;

// Runs in the page: the bare cost of sorting: one comparison sort of 100,000 precomputed
// lower-cased file names, and one frame after a trivial change (what any re-sort pays at least).
const sortBaseline = `
  const done = arguments[arguments.length - 1];
  const names = [...document.querySelectorAll(".grow")].length ? window.__benchNames : [];
  const keys = names.map((x) => x.toLowerCase());
  const order = keys.map((_, i) => i);
  let start = performance.now();
  order.sort((a, b) => (keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : a - b));
  const sortMs = performance.now() - start;
  start = performance.now();
  document.body.dataset.tick = String(start);
  requestAnimationFrame(() => done({ sortMs, frameMs: performance.now() - start }));
`;

// Runs in the page: scrolls the grid body to several offsets and counts the row elements.
const scrollRows = `
  const done = arguments[arguments.length - 1];
  const body = document.querySelector(".gbody");
  const offsets = [0, 3000, 150000, body.scrollHeight / 2, body.scrollHeight];
  const out = [];
  const step = (i) => {
    if (i === offsets.length) return done({ bodyHeight: body.clientHeight, samples: out });
    body.scrollTop = offsets[i];
    requestAnimationFrame(() => requestAnimationFrame(() => {
      out.push({ offset: Math.round(body.scrollTop), rows: document.querySelectorAll(".grow").length });
      step(i + 1);
    }));
  };
  step(0);
`;

// Runs in the page: types `query` into the filter letter by letter, then deletes letters again
// and clears it; each keystroke is timed until the grid has rendered (a task later) and until
// the next frame. The baseline does the least a filter can: one Array.filter of the lower-cased
// file names for the same text, and one frame.
const timeFilter = `
  const query = arguments[0];
  const back = arguments[1];
  const done = arguments[arguments.length - 1];
  const field = document.querySelector("input.filter");
  let start = performance.now();
  field.focus(); // folds the records' texts ahead of the first keystroke
  const prepareMs = performance.now() - start;
  const texts = [];
  for (let i = 1; i <= query.length; i++) texts.push(query.slice(0, i));
  for (let i = 1; i <= back; i++) texts.push(query.slice(0, query.length - i));
  texts.push("");
  const names = window.__benchNames;
  const out = [];
  const step = (i) => {
    if (i === texts.length) return done({ prepareMs, keys: out, count: document.querySelector(".count").textContent });
    const text = texts[i];
    const t0 = performance.now();
    field.value = text;
    field.dispatchEvent(new Event("input", { bubbles: true }));
    setTimeout(() => {
      const rendered = performance.now() - t0;
      requestAnimationFrame(() => {
        const frame = performance.now() - t0;
        const word = text.trim().split(/\s+/).pop().toLowerCase();
        const b0 = performance.now();
        const hits = names.filter((n) => n.toLowerCase().includes(word)).length;
        const baseMs = performance.now() - b0;
        document.body.dataset.tick = String(hits);
        const b1 = performance.now();
        requestAnimationFrame(() => {
          out.push({ text, rendered, frame, baseMs, baseFrame: baseMs + performance.now() - b1 });
          setTimeout(() => step(i + 1), 0);
        });
      });
    }, 0);
  };
  step(0);
`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * A fresh window scans `count` files for real (the host runs a stand-in analyser that answers
 * at once): memory of the web content process before and after the records reach the grid,
 * and the time from the shell's reply reaching the page to the grid on screen.
 */
async function memoryPhase() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "kvr-ui-bench-"));
  cleanups.push(() => fs.rmSync(root, { recursive: true, force: true }));
  makeFiles(root, count);
  const app = await openKestrova(t, {
    env: { KVR_MEDIAINFO: path.join(repoRoot, "tests/fixtures/fake-jobs/fast-mediainfo") },
  });
  const d = app.driver;
  await d.manage().setTimeouts({ script: 120_000 });
  await app.waitFor(() => app.windowTitle().then((x) => x.startsWith("Kestrova v")), {
    message: "the interface to start",
  });
  const group = app.driverProcess.pid;
  await sleep(2000);
  const idle = webProcessMemory(group);
  await d.executeScript(pageWatchGrid, count);
  await d.executeScript(
    `window.dispatchEvent(new CustomEvent("kestrova:event", {detail: JSON.stringify({event: "shell:drop", payload: {kind: "drop", paths: [arguments[0]]}})}))`,
    root,
  );
  await app.waitFor(() => d.executeScript("return window.__bench.deliveryToGridMs"), {
    timeout: 900_000,
    interval: 500,
    message: "the grid",
  });
  const { deliveryToGridMs, doneAt, replyAt } = await d.executeScript("return window.__bench");
  const justShown = webProcessMemory(group);
  // What stays once the page has settled.
  const samples = [];
  for (let i = 0; i < 6; i++) {
    await sleep(2500);
    samples.push(webProcessMemory(group).rss);
  }
  const loaded = webProcessMemory(group);
  if (process.env.KVR_BENCH_DEBUG) console.error("rss over time", JSON.stringify(samples));
  return {
    idle,
    justShown,
    loaded,
    growth_rss: loaded.rss - idle.rss,
    deliveryToGridMs: Math.round(deliveryToGridMs),
    doneToReplyMs: Math.round(replyAt - doneAt),
    doneToGridMs: Math.round(replyAt + deliveryToGridMs - doneAt),
  };
}

async function main() {
  const app = await openKestrova(t);
  const d = app.driver;
  await d.manage().setTimeouts({ script: 120_000 });
  await app.waitFor(() => app.windowTitle().then((x) => x.startsWith("Kestrova v")), {
    message: "the interface to start",
  });

  await d.executeAsyncScript(pageSetup, count);
  await d.executeScript(
    `window.dispatchEvent(new CustomEvent("kestrova:event", {detail: JSON.stringify({event: "shell:drop", payload: {kind: "drop", paths: ["/bench"]}})}))`,
  );
  await app.waitFor(() => d.executeScript("return window.__bench.answerToSettledMs"), {
    timeout: 120_000,
    message: "the grid",
  });
  const { parseMs, answerToGridMs, replyToGridMs, answerToSettledMs } =
    await d.executeScript("return window.__bench");

  // Medians of several runs: the machine is shared and single frames can stall.
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const baseRuns = [];
  for (let i = 0; i < 5; i++) baseRuns.push(await d.executeAsyncScript(sortBaseline));
  const base = {
    sortMs: median(baseRuns.map((b) => b.sortMs)),
    frameMs: median(baseRuns.map((b) => b.frameMs)),
  };
  const sorts = {};
  const settled = {};
  for (const key of ["name", "type", "size", "dur", "vcodec", "res", "fps", "audio", "rate"]) {
    const runs = [];
    // ascending, descending, ascending: each one a full re-sort of the column
    for (let i = 0; i < 3; i++) runs.push(await d.executeAsyncScript(timeSort, key));
    sorts[key] = Math.round(median(runs.map((r) => r.shown)));
    settled[key] = Math.round(median(runs.map((r) => r.settled)));
  }
  const scroll = await d.executeAsyncScript(scrollRows);
  const filterRuns = [];
  for (let i = 0; i < 3; i++) filterRuns.push(await d.executeAsyncScript(timeFilter, "folder12 hevc", 4));
  await app.quit();
  // The memory phase scans `count` files for real: minutes. KVR_BENCH_NO_SCAN=1 leaves it out.
  const mem = process.env.KVR_BENCH_NO_SCAN ? { idle: {}, loaded: {} } : await memoryPhase();

  const visible = Math.ceil(scroll.bodyHeight / 30);
  const maxRows = Math.max(...scroll.samples.map((s) => s.rows));
  const worstSort = Math.max(...Object.values(sorts));
  // Per keystroke, the median of the runs; then the median and the worst keystroke.
  const perKey = filterRuns[0].keys.map((k, i) => {
    const of = (f) => median(filterRuns.map((r) => f(r.keys[i])));
    return { text: k.text, rendered: of((x) => x.rendered), frame: of((x) => x.frame), baseMs: of((x) => x.baseMs), baseFrame: of((x) => x.baseFrame) };
  });
  const keyStat = (f) => ({ median: +median(perKey.map(f)).toFixed(1), worst: +Math.max(...perKey.map(f)).toFixed(1) });
  const filter = {
    prepare_ms: Math.round(median(filterRuns.map((r) => r.prepareMs))),
    keystrokes: perKey.length,
    keystroke_rendered_ms: keyStat((k) => k.rendered),
    keystroke_to_frame_ms: keyStat((k) => k.frame),
    baseline_array_filter_ms: keyStat((k) => k.baseMs),
    baseline_filter_and_frame_ms: keyStat((k) => k.baseFrame),
    worst_keystroke: perKey.reduce((a, b) => (b.rendered > a.rendered ? b : a)).text,
    final_count: filterRuns[0].count,
  };
  filter.rendered_ratio_to_baseline_filter = +(filter.keystroke_rendered_ms.median / Math.max(0.1, filter.baseline_array_filter_ms.median)).toFixed(2);
  filter.frame_ratio_to_baseline_frame = +(filter.keystroke_to_frame_ms.median / Math.max(0.1, filter.baseline_filter_and_frame_ms.median)).toFixed(2);
  const report = {
    records: count,
    baseline_json_parse_ms: Math.round(parseMs),
    answer_to_grid_ms: Math.round(answerToGridMs),
    answer_to_settled_ms: Math.round(answerToSettledMs),
    reply_event_to_grid_ms: Math.round(replyToGridMs),
    answer_to_grid_ratio: +(answerToGridMs / parseMs).toFixed(2),
    sort_ms: sorts,
    sort_settled_ms: settled,
    worst_sort_ms: worstSort,
    baseline_name_sort_ms: Math.round(base.sortMs),
    baseline_frame_ms: Math.round(base.frameMs),
    worst_sort_ratio: +(worstSort / (base.sortMs + base.frameMs)).toFixed(2),
    scroll: { bodyHeight: scroll.bodyHeight, visibleRows: visible, samples: scroll.samples },
    row_elements_ok: maxRows <= visible + 1 + 16,
    filter,
    real_scan_done_event_to_reply_ms: mem.doneToReplyMs,
    real_scan_reply_to_grid_ms: mem.deliveryToGridMs,
    real_scan_done_event_to_grid_ms: mem.doneToGridMs,
    web_process_mib: {
      idle: mem.idle,
      grid_just_shown: mem.justShown,
      loaded: mem.loaded,
      growth_rss: mem.growth_rss,
    },
    targets: {
      answer_to_grid_under_150ms: answerToGridMs < 150,
      every_sort_under_150ms: worstSort < 150,
      filter_keystroke_under_50ms: filter.keystroke_rendered_ms.worst < 50,
      memory_at_most_300mib: mem.loaded.rss <= 300,
      done_event_to_grid_at_most_1s: mem.doneToGridMs <= 1000,
    },
  };
  console.log(JSON.stringify(report, null, 2));
}

try {
  await main();
} finally {
  for (const fn of cleanups.reverse()) {
    try {
      await fn();
    } catch {
      // clean-up is best effort
    }
  }
}
