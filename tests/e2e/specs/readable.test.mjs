// Readable at a glance, in the real window at its first-start size (1000 × 680): no number of the
// grid is cut, problem files carry their mark, the details of a selected row are in sight, and a
// scan that finds nothing or is cancelled says so. Its screenshots land in tests/e2e/artifacts/;
// with KVR_DOCS_DIR set (scripts/screenshots sets it to docs/) the README's two pictures are
// written there too. A test run never writes into the source tree.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { artifactsDir, openKestrova, removeLater, repoRoot, run, startDisplay } from "../harness.mjs";

const media = path.join(repoRoot, "tests/fixtures/media");
const docs = process.env.KVR_DOCS_DIR ? path.resolve(process.env.KVR_DOCS_DIR) : null;

const count = (app) =>
  app.driver.executeScript("return document.querySelector('.count')?.textContent ?? null");
const status = (app) =>
  app.driver.executeScript("return document.querySelector('.outcome')?.textContent ?? null");

async function scanFixtures(app) {
  await app.waitForPaint();
  await app.dropFiles([media]);
  await app.waitFor(async () => /^\d+ file\(s\)$/.test((await count(app)) ?? ""), {
    message: "the scan to finish",
    timeout: 120_000,
  });
}

/** Cells of these columns whose text is wider than the cell: [key, text] pairs. */
function cutCells(app, keys) {
  return app.driver.executeScript(
    `const keys = arguments[0];
     const heads = [...document.querySelectorAll(".ghcell")].map((h) => h.dataset.key);
     const cut = [];
     for (const [i, key] of heads.entries()) {
       if (!keys.includes(key)) continue;
       const head = document.querySelectorAll(".ghcell .ghlabel")[i];
       if (head.scrollWidth > head.clientWidth) cut.push([key, head.textContent]);
       for (const row of document.querySelectorAll(".grow")) {
         const cell = row.querySelectorAll(".gcell")[i];
         if (cell.scrollWidth > cell.clientWidth) cut.push([key, cell.textContent]);
       }
     }
     return cut;`,
    keys,
  );
}

/** The window alone (not the whole X screen) as a PNG. */
async function windowShot(app, file) {
  const id = await app.windowId();
  const result = await run("import", ["-window", String(id), file], { env: app.display.env() });
  assert.equal(result.code, 0, result.stderr);
}

/** Switches the theme and waits for the colour transitions to end (a shot would catch them). */
async function setTheme(app, theme) {
  await app.driver.executeScript(`document.documentElement.dataset.theme = arguments[0]`, theme);
  await app.waitFor(() => app.driver.executeScript("return document.getAnimations().length === 0"), {
    message: "the theme's transitions to end",
  });
}

test("at 1000 × 680 no number is cut, problem rows are marked, details are in sight", async (t) => {
  const app = await openKestrova(t);
  const d = app.driver;
  assert.deepEqual(await d.executeScript("return [innerWidth, innerHeight]"), [1000, 680]);
  await scanFixtures(app);
  const numbers = ["size", "dur", "res", "fps", "rate", "crc"];
  assert.deepEqual(await cutCells(app, numbers), []);

  // The file that is not media: muted; its first warning, when the host gives one, on the mark.
  const probe = await app.call("probe_file", { path: path.join(media, "not_video.mkv") });
  const warning = probe.ok ? (probe.value.warnings[0] ?? null) : null;
  const failed = await d.executeScript(
    `const row = [...document.querySelectorAll(".grow")]
       .find((r) => r.querySelector(".gcell").textContent === "not_video.mkv");
     const mark = row?.querySelector(".gwarn");
     return row && { failed: row.classList.contains("failed"), tip: mark?.title ?? null };`,
  );
  assert.equal(failed.failed, true);
  assert.equal(failed.tip, warning);
  assert.match(
    (await d.executeScript("return document.querySelector('.countline').textContent")) ?? "",
    warning ? /· \d+ with warnings.*· \d+ could not be analyzed/ : /· \d+ could not be analyzed/,
  );

  // Selecting a row brings its first details card fully into the window.
  const rows = await d.findElements(By.css(".grow"));
  await rows[1].click();
  await app.waitFor(() => d.executeScript("return !!document.querySelector('.detail .card')"), {
    message: "the details",
  });
  const card = await d.executeScript(
    "const r = document.querySelector('.detail .card').getBoundingClientRect(); return [r.top, r.bottom, innerHeight];",
  );
  assert.ok(card[0] >= 0 && card[1] <= card[2], `first card ${card[0]}..${card[1]} of ${card[2]}`);

  // With the CRC column shown, its eight digits are whole too.
  await (await d.findElement(By.xpath("//button[normalize-space(.)='Find duplicates']"))).click();
  await app.waitFor(() => d.executeScript("return !!document.querySelector('.dedup')"), {
    message: "the duplicates view",
    timeout: 60_000,
  });
  await (await d.findElement(By.xpath("//button[normalize-space(.)='← Back to all files']"))).click();
  await app.waitFor(() => d.executeScript("return !!document.querySelector('.ghcell[data-key=crc]')"), {
    message: "the CRC32 column",
  });
  assert.deepEqual(await cutCells(app, numbers), []);
});

test("a scan that finds nothing, and a cancelled one, say so", async (t) => {
  const empty = await fs.mkdtemp(path.join(os.tmpdir(), "kvr-empty-"));
  removeLater(t, empty);
  await fs.writeFile(path.join(empty, "notes.txt"), "no media here\n");
  const app = await openKestrova(t, {
    env: { KVR_MEDIAINFO: path.join(repoRoot, "tests/fixtures/fake/sleepy"), KVR_FAKE_SLEEP: "8" },
  });
  await app.waitForPaint();
  await app.dropFiles([empty]);
  await app.waitFor(
    async () => (await status(app)) === "No media files were found in the dropped items.",
    { message: "the zero-result text", timeout: 60_000 },
  );

  await app.dropFiles([media]);
  await app.waitFor(
    async () => {
      const text = await app.driver.executeScript(
        "return document.querySelector('.scantext')?.textContent ?? ''",
      );
      const m = /^Analyzing (\d+) \/ (\d+)$/.exec(text);
      return m && Number(m[1]) >= 1 && Number(m[1]) < Number(m[2]);
    },
    { message: "the scan to be halfway", timeout: 120_000 },
  );
  await (await app.driver.findElement(By.xpath("//button[normalize-space(.)='Cancel']"))).click();
  await app.waitFor(async () => /^Scan cancelled: \d+ of \d+ files analyzed\.$/.test((await status(app)) ?? ""), {
    message: "the cancelled text",
    timeout: 60_000,
  });
  const [, done, total] = /(\d+) of (\d+)/.exec(await status(app)).map(Number);
  assert.ok(done < total);
  assert.equal(await count(app), `${done} file(s)`);
});

for (const [width, height] of [
  [1000, 680],
  [1600, 900],
]) {
  test(`screenshots at ${width} × ${height} in both themes`, async (t) => {
    // Room beside the window for the drag source, which the window shots leave out.
    const display = await startDisplay({ size: "1900x1000" });
    t.after(() => display.stop());
    const app = await openKestrova(t, { display });
    const d = app.driver;
    await app.xdotool("windowsize", await app.windowId(), String(width), String(height));
    await app.waitFor(async () => (await d.executeScript("return innerWidth")) === width, {
      message: "the window size",
    });
    await scanFixtures(app);
    await (await d.findElements(By.css(".grow")))[2].click();
    await app.waitFor(() => d.executeScript("return !!document.querySelector('.detail')"), {
      message: "the details",
    });
    for (const theme of ["dark", "light"]) {
      await setTheme(app, theme);
      await windowShot(app, path.join(artifactsDir, `readable-${width}x${height}-${theme}.png`));
      if (docs && width === 1600 && theme === "dark") await windowShot(app, path.join(docs, "main-window.png"));
    }
    await setTheme(app, "dark");
    await (await d.findElement(By.xpath("//button[normalize-space(.)='Find duplicates']"))).click();
    await app.waitFor(() => d.executeScript("return !!document.querySelector('.dedup')"), {
      message: "the duplicates view",
      timeout: 60_000,
    });
    // The summary stays on one line (the keep rule and the button move below it if need be).
    const lines = await d.executeScript(
      `const s = document.querySelector(".dedup-summary");
       return s.getBoundingClientRect().height / s.querySelector(".dseg").getBoundingClientRect().height;`,
    );
    assert.ok(lines < 1.5, `the duplicates summary wraps onto ${lines.toFixed(1)} lines`);
    for (const theme of ["dark", "light"]) {
      await setTheme(app, theme);
      await windowShot(app, path.join(artifactsDir, `readable-${width}x${height}-duplicates-${theme}.png`));
      if (docs && width === 1600 && theme === "dark") await windowShot(app, path.join(docs, "duplicates.png"));
    }
  });
}
