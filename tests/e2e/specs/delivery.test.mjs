// The delivery details in the real window: two optional columns ticked in Columns ▾ show the
// profile and HDR names, the details of a selected file show its delivery fields, and its full
// report (MediaInfo's own text, read when opened) is copied to the clipboard. Screenshots at
// 1000 × 680 and 1920 × 1080 land in tests/e2e/artifacts/.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { artifactsDir, openKestrova, repoRoot, run, startDisplay, systemPython } from "../harness.mjs";

const pro = path.join(repoRoot, "tests/fixtures/pro");

/** The text on the test display's clipboard, read by a separate GTK program. */
async function clipboardText(app) {
  const script =
    "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk; " +
    "import sys; sys.stdout.write(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '')";
  return (await run(systemPython, ["-c", script], { env: app.display.env() })).stdout;
}

async function windowShot(app, file) {
  await fs.mkdir(path.dirname(file), { recursive: true });
  const result = await run("import", ["-window", String(await app.windowId()), file], { env: app.display.env() });
  assert.equal(result.code, 0, result.stderr);
}

test("optional columns, the delivery details and the full report, copied", async (t) => {
  const display = await startDisplay({ size: "1940x1100" });
  t.after(() => display.stop());
  const app = await openKestrova(t, { display });
  const d = app.driver;
  await app.waitForPaint();
  await app.dropFiles([pro]);
  await app.waitFor(
    async () => /^\d+ file\(s\)$/.test((await d.executeScript("return document.querySelector('.count')?.textContent")) ?? ""),
    { message: "the scan to finish", timeout: 120_000 },
  );

  await (await d.findElement(By.xpath("//button[normalize-space(.)='Columns ▾']"))).click();
  for (const label of ["Profile", "HDR"])
    await (await d.findElement(By.xpath(`//*[@role='menuitemcheckbox'][normalize-space(.)='${label}']`))).click();
  await (await d.findElement(By.xpath("//button[normalize-space(.)='Columns ▾']"))).click();
  const cells = await d.executeScript(
    `const keys = [...document.querySelectorAll(".ghcell")].map((h) => h.dataset.key);
     const row = [...document.querySelectorAll(".grow")]
       .find((r) => r.querySelector(".gcell").textContent === "avc_422_10bit.mp4");
     const texts = [...row.querySelectorAll(".gcell")].map((c) => c.textContent);
     return Object.fromEntries(keys.map((k, i) => [k, texts[i]]));`,
  );
  assert.equal(cells.profile, "High 4:2:2@L4.1");
  assert.equal(cells.hdr, "-");

  const row = await d.findElement(By.xpath("//*[contains(@class,'grow')][.//*[.='avc_422_10bit.mp4']]"));
  await row.click();
  await app.waitFor(() => d.executeScript("return !!document.querySelector('details.report')"), {
    message: "the details",
  });
  const video = await d.executeScript(
    `return [...document.querySelectorAll("section[aria-label='Video'] .kv")]
       .map((kv) => kv.querySelector(".k").textContent + "=" + kv.querySelector(".v").textContent);`,
  );
  for (const line of ["Profile=High 4:2:2@L4.1", "Chroma=4:2:2", "Scan type=Progressive", "Colour=BT.709 / BT.709 / BT.709, Full range"])
    assert.ok(video.includes(line), `${line} in ${video.join(" | ")}`);

  await (await d.findElement(By.css("details.report summary"))).click();
  await app.waitFor(
    () => d.executeScript("return /Complete name/.test(document.querySelector('.report-text')?.textContent ?? '')"),
    { message: "the full report", timeout: 60_000 },
  );
  const report = await d.executeScript("return document.querySelector('.report-text').textContent");
  assert.match(report, /^General\n/);
  assert.match(report, /Format profile +: High 4:2:2@L4\.1/);
  await (await d.findElement(By.xpath("//button[normalize-space(.)='Copy report']"))).click();
  await app.waitFor(async () => (await clipboardText(app)) === report, { message: "the report on the clipboard" });

  for (const [width, height] of [
    [1000, 680],
    [1920, 1080],
  ]) {
    await app.xdotool("windowsize", await app.windowId(), String(width), String(height));
    await app.waitFor(async () => (await d.executeScript("return innerWidth")) === width, {
      message: "the window size",
    });
    await app.waitForPaint();
    await windowShot(app, path.join(artifactsDir, `delivery-${width}x${height}.png`));
    await (await d.findElement(By.xpath("//button[normalize-space(.)='Columns ▾']"))).click();
    await windowShot(app, path.join(artifactsDir, `delivery-${width}x${height}-columns.png`));
    await (await d.findElement(By.xpath("//button[normalize-space(.)='Columns ▾']"))).click();
  }
});
