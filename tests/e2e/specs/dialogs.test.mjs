// The shell's file dialogs, driven with the keyboard as a user would.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { openKestrova, removeLater } from "../harness.mjs";

const answer = ({ ok, value, error }) => (ok ? { ok, value } : { ok, error });

test("open and save dialogs answer the chosen path, or null when cancelled", async (t) => {
  const app = await openKestrova(t);
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), "kestrova-e2e-dialog-"));
  removeLater(t, dir);
  const folder = path.join(dir, "pick me");
  await fs.mkdir(folder);
  const existing = path.join(dir, "existing.csv");
  await fs.writeFile(existing, "old");

  // Folder mode: type the folder's path into the location field.
  let id = await app.send("shell:open_dialog", { directory: true, title: "E2E pick a folder" });
  await app.focusWindow("E2E pick a folder");
  await app.xdotool("key", "--delay", "100", "ctrl+l");
  await app.xdotool("type", "--delay", "20", folder);
  // The first Return may only enter the folder (the entry completes it with a "/"); the
  // next one chooses it.
  await app.waitFor(async () => {
    await app.xdotool("key", "Return");
    return (await app.recorded()).some((e) => e.kind === "reply" && e.id === id);
  }, { interval: 700, message: "the folder to be chosen" });
  assert.deepEqual(answer(await app.reply(id)), { ok: true, value: folder });

  // Escape cancels.
  id = await app.send("shell:open_dialog", { directory: false, title: "E2E pick a file" });
  await app.focusWindow("E2E pick a file");
  await app.xdotool("key", "Escape");
  assert.deepEqual(answer(await app.reply(id)), { ok: true, value: null });

  // Save: the default name is offered in the home folder; accepting it answers its full path.
  const saveArgs = {
    title: "E2E export",
    defaultName: "results.csv",
    filters: [{ name: "CSV", extensions: ["csv"] }],
  };
  id = await app.send("shell:save_dialog", saveArgs);
  await app.focusWindow("E2E export");
  await app.xdotool("key", "--delay", "100", "Return");
  assert.deepEqual(answer(await app.reply(id)), { ok: true, value: path.join(app.profile.home, "results.csv") });

  // Save over an existing file asks first; replacing answers the path, the file untouched so far.
  id = await app.send("shell:save_dialog", saveArgs);
  await app.focusWindow("E2E export");
  await app.xdotool("key", "--delay", "100", "ctrl+a");
  await app.xdotool("type", "--delay", "20", existing);
  await app.xdotool("key", "Return");
  await app.waitFor(async () => {
    await app.xdotool("key", "alt+r");
    return (await app.recorded()).some((e) => e.kind === "reply" && e.id === id);
  }, { interval: 500, message: "the overwrite confirmation" });
  assert.deepEqual(answer(await app.reply(id)), { ok: true, value: existing });
  assert.equal(await fs.readFile(existing, "utf8"), "old");

  // Wrong argument types are refused before any dialog opens.
  assert.deepEqual(answer(await app.call("shell:save_dialog", { filters: "csv" })), {
    ok: false,
    error:
      'invalid args `filters` for command `shell:save_dialog`: invalid type: string "csv", expected a sequence of maps {name: string, extensions: [string]}',
  });
});
