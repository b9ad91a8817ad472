// Finding files and acting on them with the keyboard only in the real window, several files to
// the real trash at once, and a second folder added to the list.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { createProfile, fixtureFolder, openKestrova } from "../harness.mjs";

const exists = (p) => fs.access(p).then(() => true, () => false);

function ui(app) {
  const d = app.driver;
  const self = {
    text: async (css) => {
      const found = await d.findElements(By.css(css));
      return found.length ? found[0].getText() : null;
    },
    waitText: (css, want, message) =>
      app.waitFor(async () => (await self.text(css)) === want, { message: message ?? `${css} to read ${want}` }),
    /** Keys to whatever has the focus in the page, the way a user types them. */
    keys: (...keys) => d.actions().sendKeys(...keys).perform(),
    chord: async (modifier, key) => d.actions().keyDown(modifier).sendKeys(key).keyUp(modifier).perform(),
    focused: () =>
      d.executeScript(
        "const e = document.activeElement; return e ? (e.getAttribute('aria-label') || e.getAttribute('placeholder') || e.textContent) : null;",
      ),
    /** The file names of the selected rows, top to bottom. */
    selected: () =>
      d.executeScript(
        "return [...document.querySelectorAll('.grow[aria-selected=true]')].sort((a, b) => a.offsetTop - b.offsetTop)" +
          ".map((r) => r.querySelector('.gcell').textContent);",
      ),
    names: () =>
      d.executeScript(
        "return [...document.querySelectorAll('.grow')].sort((a, b) => a.offsetTop - b.offsetTop)" +
          ".map((r) => r.querySelector('.gcell').textContent);",
      ),
  };
  return self;
}

test("keyboard only: filter, rename and trash dialogs, three files to the trash from the menu", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = await fixtureFolder(profile, "library", {
    "alpha.flac": "tone.flac",
    "beta.wav": "tone_pcm.wav",
    "gamma.mp4": "h264_aac.mp4",
    "delta.mkv": "hevc10_two_audio.mkv",
    "epsilon.webm": "vp9_opus.webm",
  });
  const app = await openKestrova(t, { profile });
  const u = ui(app);
  await app.waitForPaint();
  await app.dropFiles([dir]);
  await u.waitText(".count", "5 file(s)", "the scan to finish");

  // Ctrl+F, a codec name, Down, F2: the rename dialog for the one matching file.
  await u.chord(Key.CONTROL, "f");
  assert.equal(await u.focused(), "Filter");
  await u.keys("hevc");
  await u.waitText(".count", "1 of 5 file(s)");
  assert.deepEqual(await u.names(), ["delta.mkv"]);
  await u.keys(Key.ARROW_DOWN);
  assert.equal(await u.focused(), "Files");
  assert.deepEqual(await u.selected(), ["delta.mkv"]);
  await app.screenshot("find-filtered");
  await u.keys(Key.F2);
  await u.waitText(".modal-head h2", "Rename file");
  const field = await app.driver.findElement(By.css(".renameinput"));
  assert.equal(await field.getAttribute("value"), "delta.mkv");
  assert.equal(await u.focused(), "New name");
  await u.keys(Key.ESCAPE);
  await app.waitFor(async () => (await u.text(".modal-head h2")) === null, { message: "the dialog to close" });
  assert.equal(await u.focused(), "Files", "the focus is back on the grid");

  // Delete: the trash question for that file; Escape leaves it alone.
  await u.keys(Key.DELETE);
  await u.waitText(".modal-head h2", "Move to Trash");
  assert.match(await u.text(".modal-text"), /delta\.mkv/);
  assert.equal(await u.focused(), "Cancel");
  await u.keys(Key.ESCAPE);
  await app.waitFor(async () => (await u.text(".modal-head h2")) === null, { message: "the dialog to close" });
  assert.equal(await exists(path.join(dir, "delta.mkv")), true);

  // Back to every file: Escape in the filter; then three rows with Shift+Down twice.
  await u.chord(Key.CONTROL, "f");
  await u.keys(Key.ESCAPE);
  await u.waitText(".count", "5 file(s)");
  await u.keys(Key.ARROW_DOWN);
  assert.equal(await u.focused(), "Files");
  await u.keys(Key.HOME);
  assert.deepEqual(await u.selected(), ["alpha.flac"]);
  await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.ARROW_DOWN, Key.ARROW_DOWN).keyUp(Key.SHIFT).perform();
  assert.deepEqual(await u.selected(), ["alpha.flac", "beta.wav", "delta.mkv"]);

  // The Menu key, pressed on the real keyboard of the display.
  await app.xdotool("windowfocus", "--sync", await app.windowId());
  await app.xdotool("key", "Menu");
  await app.waitFor(async () => (await app.driver.findElements(By.css(".ctxmenu"))).length === 1, {
    message: "the row menu",
  });
  const items = await Promise.all((await app.driver.findElements(By.css(".ctxitem"))).map((e) => e.getText()));
  assert.deepEqual(items, ["Copy paths", "Export selected as CSV…", "Export selected as JSON…", "Move 3 files to Trash"]);
  await app.screenshot("find-menu-three");
  await u.keys(Key.END);
  assert.equal(await u.focused(), "Move 3 files to Trash");
  await u.keys(Key.ENTER);
  await u.waitText(".modal-head h2", "Move 3 files to Trash?");
  await app.screenshot("find-trash-three");
  assert.equal(await u.focused(), "Cancel");
  await u.keys(Key.TAB);
  assert.equal(await u.focused(), "Move 3 files to Trash");
  await u.keys(Key.ENTER);
  await u.waitText(".count", "2 file(s)", "the three files to leave the list");
  assert.equal(await u.text(".error"), null, "no failure reported");

  const trash = path.join(profile.dataDir, "Trash");
  const infos = await Promise.all(
    (await fs.readdir(path.join(trash, "info"))).map((f) => fs.readFile(path.join(trash, "info", f), "utf8")),
  );
  const origins = infos.map((text) => decodeURIComponent(/^Path=(.*)$/m.exec(text)[1])).sort();
  assert.deepEqual(origins, ["alpha.flac", "beta.wav", "delta.mkv"].map((f) => path.join(dir, f)));
  for (const f of ["alpha.flac", "beta.wav", "delta.mkv"]) assert.equal(await exists(path.join(dir, f)), false);
  assert.deepEqual((await fs.readdir(dir)).sort(), ["epsilon.webm", "gamma.mp4"]);
  assert.deepEqual(await u.names(), ["epsilon.webm", "gamma.mp4"]);
});

test("Add folder… adds a second folder's records to the list, each file once", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const first = await fixtureFolder(profile, "first", { "one.flac": "tone.flac", "two.wav": "tone_pcm.wav" });
  const second = await fixtureFolder(profile, "second", { "three.mp4": "h264_aac.mp4" });
  const app = await openKestrova(t, { profile });
  const u = ui(app);
  await app.waitForPaint();
  await app.dropFiles([first]);
  await u.waitText(".count", "2 file(s)", "the first scan");

  // The same folder again adds nothing; then the second folder joins the list.
  for (const [folder, count] of [[first, "2 file(s)"], [second, "3 file(s)"]]) {
    await app.driver.findElement(By.xpath("//button[normalize-space(.)='Add folder…']")).click();
    await app.focusWindow("Choose a folder to add");
    await app.xdotool("key", "--delay", "100", "ctrl+l");
    await app.xdotool("type", "--delay", "20", folder);
    // The first Return may only complete the folder's name; stop once the dialog is gone.
    const dialogShown = () =>
      app.xdotool("search", "--onlyvisible", "--name", "^Choose a folder to add$").then(
        (out) => out.trim() !== "",
        () => false,
      );
    await app.waitFor(
      async () => {
        if (!(await dialogShown())) return true;
        await app.xdotool("key", "Return");
        return false;
      },
      { interval: 700, message: "the folder to be chosen" },
    );
    await u.waitText(".count", count, `the list to hold ${count}`);
  }
  await app.waitForPaint();
  assert.deepEqual(await u.names(), ["one.flac", "three.mp4", "two.wav"]);
  await app.screenshot("find-added");
});
