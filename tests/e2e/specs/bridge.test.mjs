// The page <-> host bridge of the real window: commands, events, their order, and what only
// our own page may do.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { openKestrova, product, removeLater } from "../harness.mjs";

const answer = ({ ok, value, error }) => (ok ? { ok, value } : { ok, error });

test("commands called from the page answer or reject with their text", async (t) => {
  const app = await openKestrova(t);
  const cases = [
    [["shell:version"], { ok: true, value: product.version }],
    [["shell:platform"], { ok: true, value: "linux" }],
    [["cancel_scan"], { ok: true, value: null }],
    [["nope"], { ok: false, error: "Command nope not found" }],
    [["SCAN_PATHS", { paths: [], recursive: true }], { ok: false, error: "Command SCAN_PATHS not found" }],
    [
      ["shell:set_title", {}],
      {
        ok: false,
        error: "invalid args `title` for command `shell:set_title`: command shell:set_title missing required key title",
      },
    ],
    [
      ["shell:open_url", { url: "file:///etc/passwd" }],
      { ok: false, error: "Only http, https and mailto addresses can be opened: file:///etc/passwd" },
    ],
  ];
  for (const [[cmd, args], expected] of cases) {
    assert.deepEqual(answer(await app.call(cmd, args)), expected, cmd);
  }
  // A call the host cannot read is refused with the texts of kestrova-bridge's request lines.
  const refused = await app.callText(JSON.stringify({ id: 2 ** 41, cmd: 3 }), 2 ** 41);
  assert.deepEqual(answer(refused), { ok: false, error: 'request has no text member "cmd"' });

  const extensions = await app.call("media_extensions");
  assert.equal(extensions.ok, true, extensions.error);
  assert.ok(Array.isArray(extensions.value) && extensions.value.includes("mkv"));

  assert.deepEqual(answer(await app.call("shell:set_title", { title: "Kestrova — e2e" })), {
    ok: true,
    value: null,
  });
  await app.waitFor(async () => (await app.windowTitle()) === "Kestrova — e2e", {
    message: "the window title to change",
  });
});

test("a background command answers after the events of its job, in order", async (t) => {
  const app = await openKestrova(t);
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), "kestrova-e2e-scan-"));
  removeLater(t, dir);
  await fs.writeFile(path.join(dir, "notes.txt"), "not media");
  await app.recordEvents();

  const reply = await app.call("scan_paths", { paths: [dir], recursive: true });
  assert.deepEqual(answer(reply), { ok: true, value: [] });

  const log = (await app.recorded()).filter((e) => e.kind === "reply" ? e.id === reply.id : e.event.startsWith("scan:"));
  assert.deepEqual(
    log.map((e) => (e.kind === "reply" ? "reply" : `${e.event} ${JSON.stringify(e.payload)}`)),
    ["scan:counting null", "scan:begin 0", "scan:done 0", "reply"],
  );
});

test("only our page reaches the host and the page cannot be navigated away", async (t) => {
  const app = await openKestrova(t);
  const d = app.driver;
  const openedLog = await app.profile.installFakeBrowser();

  // The page's own world has no message handler: only the relay in its isolated world does.
  assert.equal(await d.executeScript("return typeof window.webkit?.messageHandlers?.bridge"), "undefined");
  // The private scheme answers the embedded table and nothing else.
  assert.equal(await d.executeScript("return fetch('/index.html').then((r) => r.status)"), 200);
  assert.equal(await d.executeScript("return fetch('/no/such/file.js').then((r) => r.status)"), 404);

  // Scripted navigation and new windows are refused without opening anything.
  await d.executeScript("window.__stayed = true; location.href = 'https://example.org/scripted';");
  assert.equal(await d.executeScript("return window.open('https://example.org/popup')"), null);

  // A link the user clicks opens in the default browser; the page stays.
  await d.executeScript(`
    const link = document.createElement("a");
    link.id = "e2e-link";
    link.href = "https://example.org/clicked";
    link.textContent = "a link";
    link.style.cssText = "position:fixed;left:40px;top:40px;z-index:99999;padding:20px;background:#fff";
    document.body.append(link);`);
  await d.findElement(By.id("e2e-link")).click();
  const opened = await app.waitFor(
    () => fs.readFile(openedLog, "utf8").then((text) => text.trim()).catch(() => ""),
    { message: "the default browser to be asked" },
  );
  assert.equal(opened, "https://example.org/clicked");
  assert.equal(await d.executeScript("return location.href"), "kestrova://app/index.html");
  assert.equal(await d.executeScript("return window.__stayed === true"), true);
});

test("two files and a folder dropped on the window arrive as one shell:drop", async (t) => {
  const app = await openKestrova(t);
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), "kestrova-e2e-drop-"));
  removeLater(t, dir);
  const paths = [path.join(dir, "first clip.mkv"), path.join(dir, "second.mp4"), path.join(dir, "folder")];
  await fs.writeFile(paths[0], "x");
  await fs.writeFile(paths[1], "y");
  await fs.mkdir(paths[2]);
  await app.recordEvents();

  await app.dropFiles(paths);

  const drops = await app.waitFor(async () => {
    const events = await app.events("shell:drop");
    return events.length > 0 && events;
  }, { message: "the shell:drop event" });
  assert.equal(drops.length, 1);
  assert.deepEqual(drops[0].payload, { kind: "drop", paths, add: false });
  assert.equal(await app.driver.executeScript("return location.href"), "kestrova://app/index.html");

  // With Ctrl held at the drop, the drop asks to add to the list.
  await app.dropFiles(paths.slice(0, 1), { ctrl: true });
  const second = await app.waitFor(async () => {
    const events = await app.events("shell:drop");
    return events.length > 1 && events[1];
  }, { message: "the second shell:drop event" });
  assert.deepEqual(second.payload, { kind: "drop", paths: paths.slice(0, 1), add: true });
});
