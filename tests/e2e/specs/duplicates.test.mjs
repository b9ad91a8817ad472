// Duplicates the user can trust, in the real window with the real host and trash: sets by the
// file system's size (an analysis failure hides nothing), only files that share a size are
// hashed, a keep rule picks the original, a copy edited after hashing stays with its reason, a
// hard link is one file and no copy of itself, and a big file shows its percentage while it is
// hashed.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { createProfile, openKestrova, repoRoot } from "../harness.mjs";

const media = path.join(repoRoot, "tests/fixtures/media");
// Follows the file's name: "...fail..." fails like an analyser that cannot read the file. Two
// byte-identical files cannot get different answers from the real analyser, so this one failure
// is staged; everything else in these tests is real.
const namedAnalyser = path.join(repoRoot, "tests/fixtures/fake-jobs/named-mediainfo");
const exists = (p) => fs.access(p).then(() => true, () => false);

function ui(app) {
  const d = app.driver;
  const xpathText = (tag, text) => By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`);
  const self = {
    text: (css) => d.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, css),
    texts: (css) => d.executeScript(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)`, css),
    click: async (text) => (await d.findElement(xpathText("button", text))).click(),
    waitText: (css, want, message) =>
      app.waitFor(async () => (await self.text(css)) === want, { message: message ?? `${css} to read ${want}`, timeout: 60_000 }),
    async scan(dir, count) {
      await app.waitForPaint();
      await app.dropFiles([dir]);
      await self.waitText(".count", `${count} file(s)`, "the scan to finish");
    },
    /** File name → CRC32 cell, from the grid. */
    async crcCells() {
      const headers = await self.texts(".ghcell");
      const name = headers.findIndex((h) => h.startsWith("File"));
      const crc = headers.findIndex((h) => h.startsWith("CRC32"));
      const rows = await d.executeScript(
        "return [...document.querySelectorAll('.grow')].map((r) => [...r.querySelectorAll('.gcell')].map((c) => c.textContent));",
      );
      return Object.fromEntries(rows.map((r) => [r[name], r[crc]]));
    },
    /** The duplicates view's sets: for each, the member paths with their keep/delete tag. */
    sets: () =>
      d.executeScript(
        "return [...document.querySelectorAll('.dgroup')].map((g) => [...g.querySelectorAll('.drow')]" +
          ".map((r) => r.querySelector('.dkeep').textContent + ' ' + r.querySelector('.dpath').textContent))",
      ),
  };
  return self;
}

async function copyInto(dir, files) {
  for (const [name, source] of Object.entries(files)) {
    await fs.mkdir(path.dirname(path.join(dir, name)), { recursive: true });
    await fs.copyFile(path.join(media, source), path.join(dir, name));
  }
}

test("size first, a failed analysis hides nothing, Original name, and a changed copy stays", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = path.join(profile.dir, "library");
  await copyInto(dir, {
    "clip (1).mp4": "h264_aac.mp4",
    "clip.mp4": "h264_aac.mp4",
    "a/take.mkv": "hevc10_two_audio.mkv",
    "b/take-fail.mkv": "hevc10_two_audio.mkv", // its analysis fails
    "edit.wav": "tone_pcm.wav",
    "edit (1).wav": "tone_pcm.wav",
    "tone.flac": "tone.flac", // no other file has its size
  });
  await fs.writeFile(path.join(dir, "empty-1.mp4"), "");
  await fs.writeFile(path.join(dir, "empty-2.mp4"), "");
  const app = await openKestrova(t, { profile, env: { KVR_MEDIAINFO: namedAnalyser } });
  const u = ui(app);
  await u.scan(dir, 9);

  await u.click("Find duplicates");
  await app.waitFor(async () => (await u.texts(".dgroup")).length === 3, { message: "three sets", timeout: 60_000 });
  assert.match(await u.text(".dedup-summary"), /^3 duplicate sets · 3 redundant files · reclaims /);
  assert.deepEqual((await u.sets()).flat().filter((m) => m.includes("take")), [
    `keep ${dir}/a/take.mkv`,
    `delete ${dir}/b/take-fail.mkv`,
  ]);
  // Default rule: first in path order keeps "clip (1).mp4"; "Original name" keeps "clip.mp4".
  assert.ok((await u.sets()).flat().includes(`keep ${dir}/clip (1).mp4`));
  await app.driver.executeScript(
    "const s = document.querySelector('.dedup-rule select'); s.value = 'original';" +
      "s.dispatchEvent(new Event('change', { bubbles: true }));",
  );
  await app.waitFor(async () => (await u.sets()).flat().includes(`keep ${dir}/clip.mp4`), { message: "Original name" });
  assert.ok((await u.sets()).flat().includes(`keep ${dir}/edit.wav`));
  await app.screenshot("duplicates-sets");

  // Unique sizes and empty files were not hashed.
  await u.click("← Back to all files");
  await app.waitFor(async () => (await u.texts(".ghcell")).some((h) => h.startsWith("CRC32")), { message: "CRC32" });
  const cells = await u.crcCells();
  assert.equal(cells["tone.flac"], "-");
  assert.equal(cells["empty-1.mp4"], "-");
  assert.match(cells["take-fail.mkv"], /^[0-9A-F]{8}$/);
  await app.screenshot("duplicates-size-first");

  // Nothing changed: the CRCs held are reused. Then a copy is edited while the view is open:
  // same size, other bytes, a later time.
  await u.click("Find duplicates");
  await app.waitFor(async () => (await u.text(".dedup-head .danger")) !== null, { message: "the delete button" });
  const edited = path.join(dir, "edit (1).wav");
  const bytes = await fs.readFile(edited);
  bytes[bytes.length - 1] ^= 0xff;
  await fs.writeFile(edited, bytes);
  const later = new Date(Date.now() + 5000);
  await fs.utimes(edited, later, later);

  await u.click("Move 3 redundant copies to Trash");
  await u.click("Move 3 to Trash");
  await app.waitFor(async () => (await u.text(".dedup-stayed")) !== null, { message: "the stayed report" });
  assert.equal(await u.text(".dedup-stayed b"), "1 copy stayed:");
  assert.deepEqual(await u.texts(".dedup-stayed li"), [`${edited} — changed since it was hashed`]);
  await app.screenshot("duplicates-stayed");

  assert.equal(await exists(path.join(dir, "clip.mp4")), true);
  assert.equal(await exists(path.join(dir, "clip (1).mp4")), false);
  assert.equal(await exists(path.join(dir, "b/take-fail.mkv")), false);
  assert.equal(await exists(edited), true, "the changed copy stays");
  const trashed = (await fs.readdir(path.join(profile.dataDir, "Trash", "files"))).sort();
  assert.deepEqual(trashed, ["clip (1).mp4", "take-fail.mkv"]);

  // With "Hash every file" on, the unique size is hashed too.
  await u.click("← Back to all files");
  await u.click("Options");
  await (await app.driver.findElement(By.xpath("//label[contains(., 'Hash every file')]/input"))).click();
  await u.click("Done");
  await u.click("Find duplicates");
  await app.waitFor(async () => (await u.text(".dedup")) !== null, { message: "the duplicates view" });
  await u.click("← Back to all files");
  await app.waitFor(async () => /^[0-9A-F]{8}$/.test((await u.crcCells())["tone.flac"] ?? ""), {
    message: "tone.flac hashed",
  });
});

test("a big file being hashed shows its name and percentage in the bar", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = path.join(profile.dir, "library");
  await fs.mkdir(dir, { recursive: true });
  // Two sparse files of one size: both are candidates, and reading them takes seconds.
  for (const name of ["big.mkv", "big (1).mkv"]) {
    const handle = await fs.open(path.join(dir, name), "w");
    await handle.truncate(8 * 1024 ** 3);
    await handle.close();
  }
  const app = await openKestrova(t, { profile, env: { KVR_MEDIAINFO: namedAnalyser } });
  const u = ui(app);
  await u.scan(dir, 2);
  await u.click("Find duplicates");
  await app.waitFor(async () => /^big( \(1\))?\.mkv — \d+%$/.test((await u.text(".scanfile")) ?? ""), {
    message: "the big file's percentage",
    timeout: 60_000,
  });
  assert.match(await u.text(".scantext"), /^Hashing for duplicates \d+ \/ 2$/);
  await app.screenshot("duplicates-hashing-percent");
  await u.click("Cancel");
  await app.waitFor(async () => (await u.text(".scanbar")) === null, { message: "the bar to go" });
});

test("a hard link is one file with two names: never a copy of itself, and no waste", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = path.join(profile.dir, "library");
  await copyInto(dir, { "clip.mp4": "h264_aac.mp4", "clip (1).mp4": "h264_aac.mp4", "solo.mp4": "tone.flac" });
  await fs.link(path.join(dir, "clip (1).mp4"), path.join(dir, "clip-link.mp4"));
  await fs.link(path.join(dir, "solo.mp4"), path.join(dir, "solo-link.mp4"));
  const app = await openKestrova(t, { profile, env: { KVR_MEDIAINFO: namedAnalyser } });
  const u = ui(app);
  await u.scan(dir, 5);
  await u.click("Find duplicates");
  await app.waitFor(async () => (await u.texts(".dgroup")).length === 1, { message: "one set", timeout: 60_000 });
  // "solo" and its link form no set; "clip (1)" and its link are one member.
  assert.deepEqual(await u.texts(".dgroup .drow .dkeep"), ["keep", "delete"]);
  assert.deepEqual(await u.texts(".dalso"), [`also named ${dir}/clip-link.mp4`]);
  // Two files, so one file's size of waste, though three names.
  const head = await u.text(".dgrouphead");
  assert.match(head, /· 2 copies· (.+) each· wastes \1Keep all$/);
  // The kept file is the one with two names ("clip (1).mp4" comes first): one copy goes.
  assert.match(await u.text(".dedup-summary"), /^1 duplicate set · 1 redundant file · reclaims /);
  await app.screenshot("duplicates-hard-link");
});
