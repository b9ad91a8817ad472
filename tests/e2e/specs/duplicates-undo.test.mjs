// Duplicates removed and put back from the keyboard alone, in the real window with the real
// trash: the sets list is one Tab stop with arrow keys, Enter keeps a copy, the dry run names
// what moves, the summary counts it, and Undo (Ctrl+Z) puts every file back where it was.
// Screenshots of the review, the dry run and the summary in both themes at two window sizes.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { createProfile, fixtureFolder, openKestrova, startDisplay } from "../harness.mjs";

const exists = (p) => fs.access(p).then(() => true, () => false);

function ui(app) {
  const d = app.driver;
  const self = {
    text: (css) => d.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", css),
    texts: (css) => d.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", css),
    keys: (...keys) => app.keys(...keys),
    focused: () => app.focused(),
    tabTo: (name, limit) => app.tabTo(name, limit),
    /** The member rows: [tag, path], in list order. */
    members: () =>
      d.executeScript(
        "return [...document.querySelectorAll('.drow')].map((r) => [r.querySelector('.dkeep').textContent, r.querySelector('.dpath').firstChild.textContent])",
      ),
  };
  return self;
}

test("keyboard only: keep a copy, move the others to the Trash, and Undo puts them back", async (t) => {
  const display = await startDisplay({ size: "1940x1100" });
  t.after(() => display.stop());
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = await fixtureFolder(profile, "library", {
    "clip.mp4": "h264_aac.mp4",
    "clip (1).mp4": "h264_aac.mp4",
    "b/clip.mp4": "h264_aac.mp4",
    "edit.wav": "tone_pcm.wav",
    "edit (1).wav": "tone_pcm.wav",
    "tone.flac": "tone.flac",
  });
  const before = new Map();
  for (const name of ["clip.mp4", "clip (1).mp4", "b/clip.mp4", "edit.wav", "edit (1).wav"])
    before.set(path.join(dir, name), await fs.readFile(path.join(dir, name)));
  const app = await openKestrova(t, { display, profile });
  const d = app.driver;
  const u = ui(app);
  const resize = async (width, height) => {
    await app.xdotool("windowsize", await app.windowId(), String(width), String(height));
    await app.waitFor(async () => (await d.executeScript("return innerWidth")) === width, {
      message: `the window at ${width} × ${height}`,
    });
  };
  const shots = async (name) => {
    await app.themeShots(name);
    await resize(1000, 680);
  };
  await resize(1000, 680);
  await app.waitForPaint();
  await app.dropFiles([dir]);
  await app.waitFor(async () => (await u.text(".count")) === "6 file(s)", { message: "the scan", timeout: 60_000 });

  await u.tabTo("Find duplicates");
  await u.keys(Key.ENTER);
  await app.waitFor(async () => (await u.texts(".dgroup")).length === 2, { message: "two sets", timeout: 60_000 });
  await u.tabTo("Duplicate sets");
  // The set of three clips: down to its last member (the list starts on the first set's head).
  const presses = await d.executeScript(
    "const items = [...document.querySelectorAll('.dgrouphead, .drow')];" +
      "return items.findLastIndex((e) => e.classList.contains('drow') && e.textContent.includes('clip'));",
  );
  for (let i = 0; i < presses; i++) await u.keys(Key.ARROW_DOWN);
  await u.keys(Key.ENTER);
  const members = await u.members();
  const clips = members.filter(([, p]) => p.includes("clip"));
  assert.deepEqual(
    clips.map(([tag]) => tag),
    ["delete", "delete", "keep"],
    `the last clip kept: ${JSON.stringify(clips)}`,
  );
  const going = members.filter(([tag]) => tag === "delete").map(([, p]) => p);
  assert.equal(going.length, 3);
  await shots("review-sets");

  // The dry run names what moves; Enter on its button moves it.
  await u.tabTo("Move 3 redundant copies to Trash");
  await u.keys(Key.ENTER);
  await app.waitFor(async () => (await u.text(".modal-head h2")) === "Move duplicates to Trash?", { message: "the dry run" });
  assert.match(await u.text(".modal-text"), /^Move 3 redundant copies from 2 sets to the Trash, freeing /);
  assert.deepEqual((await u.texts(".trash-names li")).sort(), [...going].sort());
  await shots("review-dry-run");
  await u.tabTo("Move 3 to Trash");
  await u.keys(Key.ENTER);
  await app.waitFor(async () => /^Moved 3 files \(.+\) to the Trash\./.test((await u.text(".trashtext")) ?? ""), {
    message: "the summary",
    timeout: 60_000,
  });
  for (const p of going) assert.equal(await exists(p), false, `${p} went`);
  assert.equal((await fs.readdir(path.join(profile.dataDir, "Trash", "files"))).length, 3);
  await shots("review-moved");

  // Undo from the keyboard: every file is back where it was, with its bytes, and the trash is
  // empty again.
  await d.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
  await app.waitFor(async () => (await u.text(".trashtext")) === "Put back 3 files.", { message: "Undo", timeout: 60_000 });
  for (const [p, bytes] of before) assert.deepEqual(await fs.readFile(p), bytes, `${p} is back`);
  assert.deepEqual(await fs.readdir(path.join(profile.dataDir, "Trash", "files")), []);
  assert.deepEqual(await fs.readdir(path.join(profile.dataDir, "Trash", "info")), []);
  await app.waitFor(async () => (await u.texts(".dgroup")).length === 2, { message: "the sets back" });
  assert.notEqual(await u.focused(), "BODY");
});
