// A long scan shows its rows while it runs: the first rows of a 10,000-file scan are on screen
// long before its end, the bar tells the time and speed, and Cancel keeps what arrived. A list
// being replaced stays in view dimmed and out of reach until the new rows come.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { createProfile, openKestrova, repoRoot, startDisplay } from "../harness.mjs";

// Answers every file at once with the same small report: the scan costs one process per file.
const fastAnalyser = path.join(repoRoot, "tests/fixtures/fake-jobs/fast-mediainfo");
const files = 10_000;

async function emptyFiles(dir, n) {
  for (let f = 0; f < 20; f++) await fs.mkdir(path.join(dir, `part ${f}`), { recursive: true });
  for (let i = 0; i < n; i++) await fs.writeFile(path.join(dir, `part ${i % 20}`, `clip ${i}.mkv`), "");
}

test("the first rows of a 10,000-file scan come before a fifth of it has run; Cancel keeps them", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const small = path.join(profile.dir, "small");
  await emptyFiles(small, 3);
  const big = path.join(profile.dir, "big");
  await emptyFiles(big, files);
  const display = await startDisplay({ size: "1940x1100" });
  t.after(() => display.stop());
  const app = await openKestrova(t, { display, profile, env: { KVR_MEDIAINFO: fastAnalyser } });
  const d = app.driver;
  const js = (script, ...args) => d.executeScript(script, ...args);
  await app.waitForPaint();
  await app.dropFiles([small]);
  await app.waitFor(async () => (await js("return document.querySelector('.count')?.textContent")) === "3 file(s)", {
    message: "the small scan",
    timeout: 60_000,
  });

  // In the page, the moment the first new row is drawn: how far the bar was then, whether the
  // old list was dimmed and out of reach before it, and the bar's figures.
  await js(`
    window.__live = { sawStale: false };
    const watch = () => {
      const main = document.querySelector("main.content");
      if (main?.classList.contains("stale") && main.inert) window.__live.sawStale = true;
      // While the scan runs and the old list is no longer shown, every row is a new one.
      const row = document.querySelector(".grow");
      const bar = document.querySelector(".scantext")?.textContent ?? "";
      if (document.querySelector(".scanbar") && row && !main.classList.contains("stale")) {
        window.__live.bar = bar;
        window.__live.rows = document.querySelectorAll(".grow").length;
        return;
      }
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  `);
  await app.dropFiles([big]);
  await app.waitFor(() => js("return window.__live.bar ?? null"), { message: "the first rows", timeout: 120_000 });
  const live = await js("return window.__live");
  assert.equal(live.sawStale, true, "the old list was dimmed and inert");
  const m = /^Analyzing (\d+) \/ (\d+)$/.exec(live.bar);
  assert.ok(m, `the bar read "${live.bar}"`);
  assert.equal(Number(m[2]), files);
  assert.ok(Number(m[1]) < files / 5, `the first rows came at ${m[1]} of ${files}`);
  assert.ok(live.rows > 0);

  // Time and speed on the bar; then Cancel, with a few thousand files done at most.
  await app.waitFor(async () => /^\d+:\d\d · [\d.]+ files\/s/.test((await js("return document.querySelector('.scandetail')?.textContent")) ?? ""), {
    message: "the time and speed",
    timeout: 60_000,
  });
  await app.themeShots("live-rows-scanning");
  const rowsBefore = await js("return document.querySelectorAll('.grow').length");
  assert.ok(rowsBefore > 0);
  await (await d.findElement(By.xpath("//button[normalize-space(.)='Cancel']"))).click();
  await app.waitFor(async () => /^Scan cancelled: \d+ of 10000 files analyzed\.$/.test((await js("return document.querySelector('.outcome')?.textContent")) ?? ""), {
    message: "the cancelled text",
    timeout: 60_000,
  });
  const [, kept] = /(\d+) of/.exec(await js("return document.querySelector('.outcome').textContent"));
  assert.equal(await js("return document.querySelector('.count').textContent"), `${kept} file(s)`);
  assert.ok(Number(kept) > 0 && Number(kept) < files);
  await app.screenshot("live-rows-cancelled");
});
