// What a user does with files in the real window: duplicates to the trash, rename, export
// through the save dialog, and options kept across a restart.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  createProfile,
  fixtureFolder,
  launchKestrova,
  openKestrova,
  run,
  startDisplay,
  systemPython,
} from "../harness.mjs";

const exists = (p) => fs.access(p).then(() => true, () => false);

function ui(app) {
  const d = app.driver;
  const xpathText = (tag, text) => By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`);
  const self = {
    find: (css) => d.findElement(By.css(css)),
    all: (css) => d.findElements(By.css(css)),
    button: (text) => d.findElement(xpathText("button", text)),
    click: async (text) => (await self.button(text)).click(),
    text: async (css) => (await self.all(css)).length ? (await self.find(css)).getText() : null,
    waitText: (css, want, message) =>
      app.waitFor(async () => (await self.text(css)) === want, { message: message ?? `${css} to read ${want}` }),
    /** Scans `dir` by dropping it on the window; waits for the count. */
    async scan(dir, count) {
      await app.waitForPaint();
      await app.dropFiles([dir]);
      await self.waitText(".count", `${count} file(s)`, "the scan to finish");
    },
    /** The grid's rows as the cell texts the user sees. */
    rows: () =>
      d.executeScript(
        "return [...document.querySelectorAll('.grow')].sort((a, b) => a.offsetTop - b.offsetTop)" +
          ".map((r) => [...r.querySelectorAll('.gcell')].map((c) => c.textContent));",
      ),
  };
  return self;
}

test("duplicates: keeping the second copy sends the others to the trash", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = await fixtureFolder(profile, "library", {
    "a/clip.mp4": "h264_aac.mp4",
    "b/clip.mp4": "h264_aac.mp4",
    "c/clip.mp4": "h264_aac.mp4",
    "tone.flac": "tone.flac",
  });
  const app = await openKestrova(t, { profile });
  const u = ui(app);
  await u.scan(dir, 4);

  await u.click("Find duplicates");
  await app.waitFor(async () => (await u.all(".drow")).length === 3, { message: "the duplicate set" });
  assert.match(await u.text(".dedup-summary"), /^1 duplicate set · 2 redundant files · reclaims \d+\.\d\d KB$/);
  const keepOnly = await u.all(".drow button[title='Keep only this copy']");
  await keepOnly[1].click();
  const tags = await Promise.all((await u.all(".drow .dkeep")).map((e) => e.getText()));
  assert.deepEqual(tags, ["delete", "keep", "delete"]);

  await u.click("Move 2 redundant copies to Trash");
  await u.waitText(".modal-head h2", "Move duplicates to Trash?");
  await u.click("Move 2 to Trash");
  await u.waitText(".dedup-summary", "No duplicates left: one copy of each file remains.");
  assert.match(await u.text(".trashtext"), /^Moved 2 files \(\d+\.\d\d KB\) to the Trash\.$/);
  assert.equal(await u.text(".count"), "2 file(s)");
  assert.equal(await u.text(".error"), null, "no failure reported");

  assert.equal(await exists(path.join(dir, "a/clip.mp4")), false);
  assert.equal(await exists(path.join(dir, "b/clip.mp4")), true, "the kept copy stays where it was");
  assert.equal(await exists(path.join(dir, "c/clip.mp4")), false);
  const trash = path.join(profile.dataDir, "Trash");
  assert.equal((await fs.readdir(path.join(trash, "files"))).length, 2);
  const infos = await Promise.all(
    (await fs.readdir(path.join(trash, "info"))).map((f) => fs.readFile(path.join(trash, "info", f), "utf8")),
  );
  const origins = infos.map((text) => decodeURIComponent(/^Path=(.*)$/m.exec(text)[1])).sort();
  assert.deepEqual(origins, [path.join(dir, "a/clip.mp4"), path.join(dir, "c/clip.mp4")]);
});

/** The text on the test display's clipboard, read by a separate GTK program. */
async function clipboardText(app) {
  const script =
    "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk; " +
    "import sys; sys.stdout.write(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '')";
  return (await run(systemPython, ["-c", script], { env: app.display.env() })).stdout;
}

test("the context menu copies to the clipboard and renames the file on disk", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = await fixtureFolder(profile, "library", { "first.flac": "tone.flac", "second.wav": "tone_pcm.wav" });
  const app = await openKestrova(t, { profile });
  const u = ui(app);
  await u.scan(dir, 2);

  const row = (await u.all(".grow"))[0];
  await app.driver.actions().contextClick(row).perform();
  assert.deepEqual(
    await Promise.all((await u.all(".ctxitem")).map((e) => e.getText())),
    ["Open", "Show in folder", "Copy path", "Copy details", "Rename...", "Move to Trash"],
  );
  await u.click("Copy path");
  await app.waitFor(async () => (await clipboardText(app)) === path.join(dir, "first.flac"), {
    message: "the path on the clipboard",
  });
  assert.equal(await u.text(".error"), null);

  await app.driver.actions().contextClick(row).perform();
  await u.click("Rename...");
  const field = await u.find(".renameinput");
  assert.equal(await field.getAttribute("value"), "first.flac");
  const selectAll = (el) => app.driver.executeScript("arguments[0].select()", el);
  await selectAll(field);
  await field.sendKeys("second.wav", Key.ENTER);
  await u.waitText(".modal-err", '"second.wav" already exists in this folder.');
  await selectAll(field);
  await field.sendKeys("  renamed.flac ");
  assert.equal(await u.text(".modal-err"), null, "an edit clears the refusal");
  await field.sendKeys(Key.ENTER);
  await app.waitFor(async () => (await u.all(".modal")).length === 0, { message: "the dialog to close" });

  assert.equal(await exists(path.join(dir, "first.flac")), false);
  assert.equal(await exists(path.join(dir, "renamed.flac")), true);
  const names = (await u.rows()).map((cells) => cells[0]);
  assert.deepEqual(names, ["renamed.flac", "second.wav"]);
});

/** Chooses an export format and answers the real save dialog with `target`. */
async function exportTo(app, u, item, target) {
  await u.click("Export ▾");
  await u.click(item);
  const env = ["search", "--sync", "--onlyvisible", "--name", "^Export results$"];
  const id = (await app.xdotool(...env)).split("\n")[0];
  await app.xdotool("windowfocus", "--sync", id);
  await app.xdotool("key", "--window", id, "ctrl+a");
  await app.xdotool("type", "--window", id, "--delay", "20", target);
  await app.xdotool("key", "--window", id, "Return");
  await app.waitFor(() => exists(target), { message: `${target} to be written` });
}

test("export writes the shown columns as CSV and the full records as JSON", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = await fixtureFolder(profile, "library", {
    "clip, final.mp4": "h264_aac.mp4",
    "b.mkv": "hevc10_two_audio.mkv",
    "a.flac": "tone.flac",
  });
  const app = await openKestrova(t, { profile });
  const u = ui(app);
  await u.scan(dir, 3);
  // Largest first: the order the files are written in.
  await (await u.find(".ghcell:nth-child(3)")).click();
  await (await u.find(".ghcell:nth-child(3)")).click();
  const shown = await u.rows();

  const csvPath = path.join(profile.dir, "out.csv");
  await exportTo(app, u, "Export CSV (shown columns)", csvPath);
  const csv = await fs.readFile(csvPath, "utf8");
  const field = (s) => (/[",\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s);
  const expected = [
    "File,Type,Size,Length,Video,Resolution,FPS,Audio,Bitrate",
    ...shown.map((cells) => cells.map(field).join(",")),
  ].join("\r\n");
  assert.equal(csv, expected);
  assert.ok(csv.includes('\r\n"clip, final.mp4",'));

  const jsonPath = path.join(profile.dir, "out.json");
  await exportTo(app, u, "Export JSON (full detail)", jsonPath);
  const text = await fs.readFile(jsonPath, "utf8");
  assert.ok(text.startsWith('[\n  {\n    "path": '), "two-space indentation, path first");
  assert.ok(text.endsWith("\n  }\n]"), "no line end after the closing bracket");
  const records = JSON.parse(text);
  assert.deepEqual(records.map((r) => r.fileName), shown.map((cells) => cells[0]));
  const fromHost = await app.call("scan_paths", { paths: [dir], recursive: true });
  for (const r of records) {
    assert.deepEqual(r, fromHost.value.find((h) => h.path === r.path), r.fileName);
  }
  assert.equal(await u.text(".error"), null);
});

test("options are kept across a restart", async (t) => {
  const display = await startDisplay();
  const profile = await createProfile();
  t.after(async () => {
    await display.stop();
    await profile.remove();
  });

  const first = await launchKestrova({ display, profile });
  try {
    const u = ui(first);
    await first.waitForPaint();
    await u.click("Options");
    const slider = await u.find(".modal input[type=range]");
    await slider.sendKeys(Key.END);
    await u.waitText(".modal .optrow span", "Files analyzed at once: 16");
    await (await u.find(".modal select option[value=light]")).click();
    await (await u.find(".modal select option[value=binary]")).click();
    await (await u.find(".modal select option[value=details]")).click();
    const useDefaults = await first.driver.findElement(
      By.xpath("//label[contains(., 'Use the default media types')]/input"),
    );
    await useDefaults.click();
    const area = await u.find(".modal textarea");
    await first.driver.executeScript("arguments[0].select()", area);
    await area.sendKeys("MKV, .mp4  ");
    const remember = await first.driver.findElement(
      By.xpath("//label[contains(., 'Remember analysis results')]/input"),
    );
    assert.equal(await remember.isSelected(), true);
    await remember.click();
    await u.click("Forget remembered results");
    await u.waitText(".modal [role=status]", "Remembered results forgotten.");
    await first.screenshot("options-scanning");
    await u.click("Done");
    await first.quit();
  } finally {
    await first.stop();
  }

  const saved = JSON.parse(await fs.readFile(path.join(profile.appConfigDir, "settings.json"), "utf8"));
  assert.deepEqual(
    { ...saved, installId: typeof saved.installId },
    {
      ...saved,
      concurrency: 16,
      theme: "light",
      binaryUnits: true,
      doubleClick: "details",
      extensions: ["mkv", "mp4"],
      remember: false,
      installId: "string",
    },
  );

  const second = await launchKestrova({ display, profile });
  try {
    const u = ui(second);
    await second.waitForPaint();
    assert.equal(await second.driver.executeScript("return document.documentElement.dataset.theme"), "light");
    await u.click("Options");
    assert.equal(await u.text(".modal .optrow span"), "Files analyzed at once: 16");
    const values = await second.driver.executeScript(
      "return [...document.querySelectorAll('.modal select, .modal textarea')].map((e) => e.value)",
    );
    // The time limit per file stays at its default ("").
    assert.deepEqual(values, ["", "light", "binary", "details", "mkv mp4"]);
  } finally {
    await second.stop();
  }
});
