// The window from the keyboard alone and as a screen reader reads it: a column sorted from its
// header, a menu opened and left with Escape, the error banner dismissed, and the accessibility
// tree of the running window (AT-SPI, as Orca reads it) naming every column header and the
// sort. Screenshots of both themes at two window sizes.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  artifactsDir,
  createProfile,
  fixtureFolder,
  openKestrova,
  repoRoot,
  run,
  startDisplay,
  systemPython,
} from "../harness.mjs";

const media = path.join(repoRoot, "tests/fixtures/media");
const atspiTree = path.join(repoRoot, "tests/e2e/tools/atspi_tree.py");

function ui(app) {
  const d = app.driver;
  const self = {
    text: async (css) => {
      const found = await d.findElements(By.css(css));
      return found.length ? found[0].getText() : null;
    },
    waitText: (css, want, message) =>
      app.waitFor(async () => (await self.text(css)) === want, { message: message ?? `${css} to read ${want}` }),
    keys: (...keys) => app.keys(...keys),
    focused: () => app.focused(),
    names: () =>
      d.executeScript(
        "return [...document.querySelectorAll('.grow')].sort((a, b) => a.offsetTop - b.offsetTop)" +
          ".map((r) => r.querySelector('.gcell').textContent);",
      ),
    tabTo: (name, limit = 30) => app.tabTo(name, limit),
  };
  return self;
}

/** The program's accessibility tree, read over AT-SPI on its own session bus. */
async function accessibleTree(app) {
  const pid = await app.pid();
  const environ = await fs.readFile(`/proc/${pid}/environ`, "utf8");
  const bus = environ.split("\0").find((v) => v.startsWith("DBUS_SESSION_BUS_ADDRESS="));
  assert.ok(bus, "the program runs on a session bus");
  const result = await run(systemPython, [atspiTree, String(pid)], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.slice(bus.indexOf("=") + 1) },
  });
  assert.equal(result.code, 0, result.stderr);
  return result.stdout
    .split("\n")
    .filter((l) => l !== "")
    .map((l) => JSON.parse(l));
}

test("keyboard only: sort from a header, a menu left with Escape, the banner dismissed", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = await fixtureFolder(profile, "library", {
    "clip 10.mp4": "h264_aac.mp4",
    "clip 2.flac": "tone.flac",
    "clip 1.wav": "tone_pcm.wav",
  });
  // The accessibility bridge on, as on a desktop with a screen reader.
  const app = await openKestrova(t, { profile, env: { NO_AT_BRIDGE: "0" } });
  const u = ui(app);
  await app.waitForPaint();
  await app.dropFiles([dir]);
  await u.waitText(".count", "3 file(s)", "the scan to finish");
  assert.deepEqual(await u.names(), ["clip 1.wav", "clip 2.flac", "clip 10.mp4"], "names read as numbers");

  // Tab to the File header; Enter sorts it the other way, Right and Space sort by Type.
  await u.tabTo("File");
  await u.keys(Key.ENTER);
  await app.waitFor(async () => (await u.names())[0] === "clip 10.mp4", { message: "the descending sort" });
  await u.keys(Key.ARROW_RIGHT);
  assert.equal(await u.focused(), "Type");
  await u.keys(Key.SPACE);
  await app.waitFor(
    async () =>
      (await app.driver.executeScript(
        "return document.querySelector('[role=columnheader][data-key=type]').getAttribute('aria-sort')",
      )) === "ascending",
    { message: "the sort by Type" },
  );
  assert.equal(await u.focused(), "Type", "the header keeps the focus");

  // The accessibility tree: every column header named, the sorted one saying so.
  const tree = await accessibleTree(app);
  const headers = tree.filter((n) => /column header/.test(n.role ?? ""));
  assert.deepEqual(
    headers.map((h) => h.name),
    ["File", "Type", "Size", "Length", "Video", "Resolution", "FPS", "Audio", "Bitrate"],
    JSON.stringify(tree.filter((n) => n.depth > 3).slice(0, 40)),
  );
  const sorts = headers.map((h) => h.attributes.sort ?? "");
  assert.deepEqual(sorts, ["none", "ascending", "none", "none", "none", "none", "none", "none", "none"], JSON.stringify(headers));
  await app.screenshot("a11y-sorted");

  // Columns ▾ from the keyboard: Down opens it on its first item, Escape closes it and the
  // button has the focus again.
  await u.tabTo("Columns ▾");
  await u.keys(Key.ARROW_DOWN);
  await app.waitFor(async () => (await u.focused()) === "File", { message: "the menu's first item" });
  await u.keys(Key.ARROW_DOWN, Key.ARROW_DOWN);
  assert.equal(await u.focused(), "Type");
  await app.screenshot("a11y-menu");
  await u.keys(Key.ESCAPE);
  await app.waitFor(async () => (await app.driver.findElements(By.css(".menu"))).length === 0, {
    message: "the menu to close",
  });
  assert.equal(await u.focused(), "Columns ▾");

  // Enter on a row opens its file; this desktop has no program for it, so the banner says
  // so. Tab reaches the banner's close button, Enter dismisses it, and the focus lands in the
  // grid, not on the page.
  await u.tabTo("Files");
  await u.keys(Key.HOME, Key.ENTER);
  await app.waitFor(async () => (await u.text(".error .errortext")) !== null, { message: "the banner" });
  await u.tabTo("Dismiss the message");
  await app.screenshot("a11y-banner");
  await u.keys(Key.ENTER);
  await app.waitFor(async () => (await u.text(".error")) === null, { message: "the banner to go" });
  assert.equal(await u.focused(), "Files");
});

/** Shot of the window alone. */
async function windowShot(app, name) {
  const file = path.join(artifactsDir, `${name}.png`);
  const result = await run("import", ["-window", String(await app.windowId()), file], { env: app.display.env() });
  assert.equal(result.code, 0, result.stderr);
}

test("the clicked row stays in view when the details open; the Folder column at two sizes", async (t) => {
  const display = await startDisplay({ size: "1940x1100" });
  t.after(() => display.stop());
  const profile = await createProfile();
  t.after(() => profile.remove());
  const root = path.join(profile.dir, "takes");
  for (const folder of ["day 1", "day 2"]) {
    await fs.mkdir(path.join(root, folder), { recursive: true });
    for (let i = 1; i <= 20; i++)
      await fs.copyFile(path.join(media, "tone.flac"), path.join(root, folder, `take ${i}.flac`));
  }
  const app = await openKestrova(t, { display, profile });
  const d = app.driver;
  const u = ui(app);
  const resize = async (width, height) => {
    await app.xdotool("windowsize", await app.windowId(), String(width), String(height));
    await app.waitFor(async () => (await d.executeScript("return innerWidth")) === width, {
      message: `the window at ${width} × ${height}`,
    });
  };
  await resize(1000, 680);
  await app.waitForPaint();
  await app.dropFiles([root]);
  await u.waitText(".count", "40 file(s)", "the scan to finish");

  // Scrolled to the end, the last row clicked: the details open below and the grid shrinks,
  // and the row is still in sight.
  await d.executeScript("const b = document.querySelector('.gbody'); b.scrollTop = b.scrollHeight;");
  await app.waitFor(async () => (await u.names()).includes("take 20.flac"), { message: "the last rows" });
  const last = await d.executeScript(
    "const rows = [...document.querySelectorAll('.grow')]; return rows.sort((a, b) => b.offsetTop - a.offsetTop)[0].id;",
  );
  await (await d.findElement(By.id(last))).click();
  await app.waitFor(() => d.executeScript("return !!document.querySelector('.detail')"), { message: "the details" });
  const inView = () =>
    d.executeScript(
      `const row = document.getElementById(arguments[0]); const body = document.querySelector('.gbody');
       if (!row) return false;
       const r = row.getBoundingClientRect(); const b = body.getBoundingClientRect();
       return r.top >= b.top - 1 && r.bottom <= b.top + body.clientHeight + 1;`,
      last,
    );
  await app.waitFor(inView, { message: "the clicked row in view" });

  // The Folder column from the Columns menu tells the two "take 20.flac" apart; the File
  // cell's tooltip is the full path.
  await (await d.findElement(By.xpath("//button[normalize-space(.)='Columns ▾']"))).click();
  await (await d.findElement(By.xpath("//*[@role='menuitemcheckbox'][normalize-space(.)='Folder']"))).click();
  await u.keys(Key.ESCAPE);
  await app.waitFor(async () => (await d.findElements(By.css(".menu"))).length === 0, { message: "the menu to close" });
  const folderCell = await d.executeScript(
    "return [...document.getElementById(arguments[0]).querySelectorAll('.gcell')].map((c) => [c.textContent, c.title]).slice(0, 2)",
    last,
  );
  assert.match(folderCell[0][1], /\/takes\/day [12]\/take \d+\.flac$/);
  assert.match(folderCell[1][0], /\/takes\/day [12]$/);

  for (const [width, height] of [
    [1000, 680],
    [1920, 1080],
  ]) {
    await resize(width, height);
    await app.waitFor(inView, { message: `the clicked row in view at ${width} × ${height}` });
    for (const theme of ["dark", "light"]) {
      await d.executeScript("document.documentElement.dataset.theme = arguments[0]", theme);
      await app.waitFor(() => d.executeScript("return document.getAnimations().length === 0"), {
        message: "the theme's transitions to end",
      });
      await windowShot(app, `a11y-${width}x${height}-${theme}`);
    }
  }
});
