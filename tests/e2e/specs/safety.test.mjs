// A hung analyser in the real window: the scan bar stops at the hung file, Cancel ends it at
// once, and the files that were finished are listed.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { createProfile, openKestrova, repoRoot } from "../harness.mjs";

const hang = path.join(repoRoot, "tests/fixtures/fake/hang");

test("a hung analyser: Cancel ends the scan at once and shows the finished rows", async (t) => {
  const profile = await createProfile();
  t.after(() => profile.remove());
  const dir = path.join(profile.dir, "library");
  await fs.mkdir(dir, { recursive: true });
  for (const name of ["a.mp4", "b.mp4", "c.mp4", "d-hang.mp4"]) await fs.writeFile(path.join(dir, name), "x");

  const app = await openKestrova(t, { profile, env: { KVR_MEDIAINFO: hang } });
  const d = app.driver;
  const text = async (css) => {
    const found = await d.findElements(By.css(css));
    return found.length ? found[0].getText() : null;
  };
  await app.waitForPaint();
  await app.dropFiles([dir]);
  await app.waitFor(async () => ((await text(".scanbar")) ?? "").includes("Analyzing 3 / 4"), {
    message: "the bar to stop at the hung file",
  });
  await app.screenshot("safety-hung-scan");

  const cancel = await d.findElement(By.xpath("//div[@class='scanbar']//button[normalize-space(.)='Cancel']"));
  const started = Date.now();
  await cancel.click();
  await app.waitFor(async () => (await text(".count")) === "3 file(s)", {
    timeout: 5_000,
    message: "the finished rows after Cancel",
  });
  const took = Date.now() - started;
  assert.ok(took < 3_000, `the scan ended ${took} ms after Cancel`);
  assert.equal((await d.findElements(By.css(".scanbar"))).length, 0, "the scan bar is gone");
  const names = await d.executeScript(
    "return [...document.querySelectorAll('.grow')].sort((a, b) => a.offsetTop - b.offsetTop)" +
      ".map((r) => r.querySelector('.gcell').textContent);",
  );
  assert.deepEqual(names, ["a.mp4", "b.mp4", "c.mp4"]);
  await app.screenshot("safety-after-cancel");
});
