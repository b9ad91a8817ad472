// What a user sees for the real fixture media: a phone clip turned upright shows its displayed
// size and turn, a variable frame rate says so, and files without content explain themselves.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { openKestrova, repoRoot } from "../harness.mjs";

const media = path.join(repoRoot, "tests/fixtures/media");

test("the fixture folder: rotation, variable rate and warnings in grid and details", async (t) => {
  const app = await openKestrova(t);
  const d = app.driver;
  const text = (css) =>
    d.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, css);
  await app.waitForPaint();
  await app.dropFiles([media]);
  await app.waitFor(async () => /^\d+ file\(s\)$/.test((await text(".count")) ?? ""), {
    message: "the scan to finish",
    timeout: 120_000,
  });
  const headers = await d.executeScript(
    `return [...document.querySelectorAll(".ghcell")].map((c) => c.textContent)`,
  );
  const resIndex = headers.findIndex((h) => h.startsWith("Resolution"));
  /** The row of one file, and its cell texts. */
  const row = async (name) => {
    const element = await app.scrollToGridRow(name);
    if (!element) throw new Error(`no row for ${name}`);
    const cells = await d.executeScript(
      "return [...arguments[0].querySelectorAll('.gcell')].map((c) => c.textContent)",
      element,
    );
    return { element, cells };
  };
  /** The details panel as {key: value} of its rows. */
  const details = () =>
    d.executeScript(
      "return Object.fromEntries([...document.querySelectorAll('.detail .kv')]" +
        ".map((kv) => [kv.querySelector('.k').textContent, kv.querySelector('.v').textContent]))",
    );
  const select = async (name) => {
    const { element } = await row(name);
    await element.click();
    await app.waitFor(async () => (await text(".detail .card .v")) === name, {
      message: `the details of ${name}`,
    });
    return details();
  };

  const rotated = await row("rotated_90.mp4");
  assert.equal(rotated.cells[resIndex], "180x320");
  const turned = await select("rotated_90.mp4");
  assert.equal(turned.Resolution, "180 x 320");
  assert.equal(turned.Aspect, "9:16");
  assert.equal(turned.Rotation, "90°");
  const show = (title) =>
    d.executeScript(
      "[...document.querySelectorAll('.detail .card')].find((c) => c.textContent.startsWith(arguments[0]))?.scrollIntoView()",
      title,
    );
  await show("Video");
  await app.screenshot("media-truth-rotated");

  const vfr = await select("vfr_avc.mp4");
  assert.equal(vfr["Frame rate"], "23.571 fps (variable)");
  assert.equal(vfr.Rotation, undefined);

  const encrypted = await select("cenc_avc_aac.mp4");
  assert.equal(encrypted.DRM, "Yes");

  await select("truncated.avi");
  assert.match(
    (await text(".detail")) ?? "",
    /The file appears to be truncated; duration and bitrate may be wrong\./,
  );
  await show("Warnings");
  await app.screenshot("media-truth-truncated");

  await select("empty.mp4");
  assert.match((await text(".detail")) ?? "", /The file is empty\./);
  await select("no_stream.ogg");
  assert.match((await text(".detail")) ?? "", /MediaInfo found no audio or video in this file\./);
});
