// The main view in the real window with the real host and the real analyser: a dropped folder
// fills the grid, a header sorts it, a selected row shows its details, "Find duplicates" hashes
// and shows the CRC32 column, and a scan of a slow analyser can be cancelled halfway.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { openKestrova, repoRoot } from "../harness.mjs";

const media = path.join(repoRoot, "tests/fixtures/media");

function ui(app) {
  const d = app.driver;
  const self = {
    text: (css) =>
      d.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, css),
    button: (text) =>
      d.findElement(By.xpath(`//button[normalize-space(.)=${JSON.stringify(text)}]`)),
    header: (key) => d.findElement(By.css(`.ghcell[data-key="${key}"]`)),
    headers: () =>
      d.executeScript(`return [...document.querySelectorAll(".ghcell")].map((c) => c.textContent)`),
    /** The grid's rows, top to bottom, as the cell texts the user sees. */
    rows: () => app.gridRows(),
    count: () => self.text(".count"),
  };
  return self;
}

/** How many files of the fixture folder the host counts as media. */
async function mediaFileCount(app) {
  const { value: extensions } = await app.call("media_extensions");
  const names = await fs.readdir(media);
  return names.filter((n) => extensions.includes(path.extname(n).slice(1).toLowerCase())).length;
}

test("a dropped folder fills the grid; sort, details and Find duplicates", async (t) => {
  const app = await openKestrova(t);
  const u = ui(app);
  const expected = await mediaFileCount(app);
  assert.ok(expected >= 5, "the fixture folder holds media files");
  await app.waitForPaint();
  await app.dropFiles([media]);
  await app.waitFor(async () => (await u.count()) === `${expected} file(s)`, {
    message: "the scan to finish",
    timeout: 120_000,
  });

  // Sorted by file name at first, as people read names; "Length" sorts ascending, then descending.
  let rows = await u.rows();
  assert.equal(rows.length, expected);
  const names = rows.map((r) => r[0]);
  const natural = new Intl.Collator("en", { numeric: true });
  assert.deepEqual(
    names,
    [...names].sort((a, b) => natural.compare(a, b)),
  );
  assert.equal((await u.headers())[0], "File ▲");
  await (await u.header("dur")).click();
  await app.waitFor(async () => (await u.headers()).includes("Length ▲"), { message: "sort mark" });
  const seconds = (text) =>
    text === "-" ? 0 : text.split(":").reduce((acc, part) => acc * 60 + Number(part), 0);
  const durIndex = (await u.headers()).indexOf("Length ▲");
  rows = await u.rows();
  const lengths = rows.map((r) => seconds(r[durIndex]));
  assert.deepEqual(
    lengths,
    [...lengths].sort((a, b) => a - b),
  );
  await (await u.header("dur")).click();
  await app.waitFor(async () => (await u.headers()).includes("Length ▼"), { message: "flip" });

  // Selecting a row shows its details below the grid.
  const row = (await app.driver.findElements(By.css(".grow")))[0];
  const fileName = await app.driver.executeScript(
    "return arguments[0].querySelector('.gcell').textContent",
    row,
  );
  await row.click();
  await app.waitFor(async () => (await u.text(".detail .card .v")) === fileName, {
    message: "the details of the selected file",
  });

  // Find duplicates hashes the files that share a size with another (here none: the fixtures
  // all differ), shows the CRC32 column and opens the duplicates view.
  await (await u.button("Find duplicates")).click();
  await app.waitFor(async () => (await u.text(".dedup")) !== null, {
    message: "the duplicates view",
    timeout: 60_000,
  });
  await (await u.button("← Back to all files")).click();
  await app.waitFor(async () => (await u.headers()).includes("CRC32"), { message: "CRC32" });
  const crcIndex = (await u.headers()).indexOf("CRC32");
  for (const r of await u.rows()) assert.match(r[crcIndex], /^([0-9A-F]{8}|-)$/);
  assert.equal(await u.text(".error"), null);
  await app.screenshot("ui-grid-results");
});

test("cancelling a slow scan keeps the records finished so far", async (t) => {
  const app = await openKestrova(t, {
    env: {
      KVR_MEDIAINFO: path.join(repoRoot, "tests/fixtures/fake/sleepy"),
      KVR_FAKE_SLEEP: "8",
    },
  });
  const u = ui(app);
  const total = await mediaFileCount(app);
  await app.waitForPaint();
  await app.dropFiles([media]);
  // Wait until some files are done and some are not, then cancel.
  await app.waitFor(
    async () => {
      const m = /^Analyzing (\d+) \/ (\d+)$/.exec((await u.text(".scantext")) ?? "");
      return m && Number(m[1]) >= 1 && Number(m[1]) < Number(m[2]);
    },
    { message: "the scan to be halfway", timeout: 120_000 },
  );
  await (await u.button("Cancel")).click();
  await app.waitFor(async () => /^\d+ file\(s\)$/.test((await u.count()) ?? ""), {
    message: "the cancelled scan to end",
    timeout: 60_000,
  });
  const shown = Number(/^(\d+)/.exec(await u.count())[1]);
  assert.ok(shown >= 1 && shown < total, `${shown} of ${total} records after cancelling`);
  assert.equal((await u.rows()).length, shown);
  assert.equal(await u.text(".error"), null);
  assert.equal(await u.text(".scanbar"), null);
});

test("dragging a column edge resizes it without sorting, down to 48 pixels", async (t) => {
  const app = await openKestrova(t);
  const u = ui(app);
  const d = app.driver;
  const expected = await mediaFileCount(app);
  await app.waitForPaint();
  await app.dropFiles([media]);
  await app.waitFor(async () => (await u.count()) === `${expected} file(s)`, {
    message: "the scan to finish",
    timeout: 120_000,
  });
  // Handles exist only with "Auto-fit columns" off.
  assert.equal(await d.executeScript("return document.querySelectorAll('.gresizer').length"), 0);
  await d.findElement(By.xpath(`//label[normalize-space(.)="Auto-fit columns"]`)).click();
  await app.waitFor(() => d.executeScript("return document.querySelectorAll('.gresizer').length"), {
    message: "the resize handles",
  });
  const width = () =>
    d.executeScript(`return document.querySelector('.ghcell[data-key="name"]').style.width`);
  assert.equal(await width(), "360px");
  const [hx, hy] = await d.executeScript(
    `const r = document.querySelector('.ghcell[data-key="name"] .gresizer').getBoundingClientRect();
     return [Math.round(r.x + 3), Math.round(r.y + 10)]`,
  );
  const win = await app.windowGeometry();
  const x = win.x + hx;
  const y = win.y + hy;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  await app.xdotool("mousemove", String(x), String(y));
  await app.xdotool("mousedown", "1");
  await sleep(200);
  // 100 px to the left, then well past the minimum; released over the rows.
  await app.xdotool("mousemove", String(x - 100), String(y));
  await app.waitFor(async () => (await width()) === "260px", { message: "the column to follow" });
  for (let i = 1; i <= 6; i++) {
    await app.xdotool("mousemove", String(Math.max(1, x - 100 - i * 50)), String(y + 40 * i));
    await sleep(100);
  }
  await app.xdotool("mouseup", "1");
  await app.waitFor(async () => (await width()) === "48px", { message: "the minimum width" });
  assert.equal((await u.headers())[0], "File ▲");
  assert.equal(await d.executeScript("return document.querySelector('.grow.sel')"), null);
});
