// Kestrova end-to-end harness: the real `kestrova` window under Xvfb, driven through
// WebKitWebDriver. Every test gets its own X display, session bus, HOME and XDG folders and
// driver; everything started here is stopped by process id when the test ends.
//
// Usage in a test file (node's built-in test runner):
//
//   import { test } from "node:test";
//   import { openKestrova } from "../harness.mjs";
//
//   test("something the user sees", async (t) => {
//     const app = await openKestrova(t);          // window open, interface loaded
//     const answer = await app.call("media_extensions");   // {ok, value} or {ok, error}
//     await app.waitFor(() => app.windowTitle().then((title) => title === `Kestrova v${product.version}`),
//                       { message: "the title" });
//     await app.screenshot("my-test");             // tests/e2e/artifacts/my-test.png
//   });
//
// openKestrova(t, options) options:
//   windowManager: true   run openbox on the display (maximize, decorations, focus rules)
//   profile:              a Profile from createProfile() to reuse (e.g. across a restart);
//                         by default a fresh one that is removed with the test
//   display:              a Display from startDisplay() to reuse
//   env:                  extra environment for the program
// The App it returns:
//   app.driver            the selenium-webdriver WebDriver (the page is the interface)
//   app.call(cmd, args)   one call over the page's wire protocol -> {id, ok, value|error}
//   app.callText(text, id) the call text as it stands (a malformed one too) -> the reply with id
//   app.send(cmd, args)   a call that is not awaited (dialogs); app.reply(id) waits for it
//   app.recordEvents()    starts recording events and replies in the page, in arrival order;
//   app.events(name?)     the recorded {kind: "event", event, payload} objects; app.recorded()
//                         everything, replies ({kind: "reply", id, ok, ...}) included
//   app.dropFiles(paths)  drags the paths from a small GTK drag source onto the window
//   app.focusWindow(title)  waits for a window (e.g. a dialog) with that exact title, focuses it
//   app.waitForPaint()    waits until the window shows more than a flat colour
//   app.waitFor(fn, {timeout, interval, message})   polls fn until it returns a truthy value
//   app.keys(...keys)     types to whatever has the focus in the page, as a user does
//   app.focused()         what has the focus: its aria-label, else its text; "BODY" for the page
//   app.tabTo(name, limit?)  presses Tab until the focus is on `name` (fails after `limit`)
//   app.windowId(), app.windowTitle(), app.windowState()   the X window, via xdotool/xprop
//   app.xdotool(...args)  runs xdotool on the test's display
//   app.screenshot(name)  the whole X screen into tests/e2e/artifacts/NAME.png
//   app.themeShots(name, sizes?, themes?)  the window alone at each size in each theme
//   app.windowGeometry()  {x, y, width, height} of the window; app.pid() the program's pid
//   app.quit()            closes the window like the user (state saved) and waits for exit
//   app.profile           the private folders: .home, .configDir, .dataDir (trash lives in
//                         dataDir/Trash), .appConfigDir (settings.json, window-state.ini),
//                         .installFakeBrowser() -> a file listing every address "opened"
// Lower-level pieces: startDisplay({windowManager}), createProfile(), launchKestrova({display,
// profile, env}) for restarts on one display and profile; run(cmd, args) for short commands;
// waitFor(); removeLater(t, dir) for a test's own temporary folder.
//
// Rules: wait on conditions (waitFor), never on bare sleeps; give every test its own
// profile; keep screenshots in tests/e2e/artifacts/ (git-ignored). The program under test is
// $KVR_BINARY, else build/kestrova at the repository root; KVR_E2E_DEBUG=1 traces the steps.

import { spawn, execFile } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs/promises";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Capabilities, Key, WebDriver } from "selenium-webdriver";
import { after } from "node:test";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
export const binary = path.resolve(process.env.KVR_BINARY ?? path.join(repoRoot, "build/kestrova"));
// The product version and description, as the build wrote them (build/version.json).
export const product = JSON.parse(
  readFileSync(path.join(process.env.KVR_BUILD_DIR ?? path.join(repoRoot, "build"), "version.json"), "utf8"),
);
export const artifactsDir = path.join(here, "artifacts");
// Debian's interpreter: it has the GTK bindings, whatever python3 comes first on PATH.
export const systemPython = "/usr/bin/python3";

const defaultTimeout = 30_000;
// KVR_E2E_DEBUG=1 traces the harness's steps on standard error.
const debug = process.env.KVR_E2E_DEBUG ? (...args) => console.error("[e2e]", ...args) : () => {};

// ---- processes ------------------------------------------------------------------------

const liveGroups = new Set();
// Last resort when the runner itself ends early: every process group still running is killed.
function killAllGroups() {
  for (const pid of liveGroups) {
    try {
      process.kill(-pid, "SIGKILL");
    } catch {}
  }
  liveGroups.clear();
}
process.on("exit", killAllGroups);
// When a test file's tests are all done, nothing it started may outlive it: a process left
// behind by a failed clean-up would keep the file's runner waiting for ever.
if (process.env.NODE_TEST_CONTEXT) after(killAllGroups);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => {
    killAllGroups();
    process.exit(128 + (signal === "SIGINT" ? 2 : signal === "SIGTERM" ? 15 : 1));
  });
}

/** A started program in a process group of its own, stopped by its id. */
export class Child {
  constructor(command, args, options = {}) {
    this.name = path.basename(command);
    this.output = "";
    this.process = spawn(command, args, {
      env: options.env ?? process.env,
      stdio: options.stdio ?? ["ignore", "pipe", "pipe"],
      detached: true, // own process group: its children are stopped with it
    });
    this.pid = this.process.pid;
    liveGroups.add(this.pid);
    this.exited = once(this.process, "exit").then(([code, signal]) => {
      liveGroups.delete(this.pid);
      this.exitCode = code;
      this.exitSignal = signal;
      return { code, signal };
    });
    this.process.on("error", () => {});
    for (const stream of [this.process.stdout, this.process.stderr]) {
      stream?.on("data", (chunk) => {
        this.output += chunk.toString();
        if (this.output.length > 200_000) this.output = this.output.slice(-100_000);
      });
    }
  }

  get running() {
    return this.exitCode === undefined && this.exitSignal === undefined;
  }

  /** Stops the whole group: SIGTERM, then SIGKILL after `grace` ms. */
  async stop(grace = 5_000) {
    if (!liveGroups.has(this.pid)) return this.exited;
    const signalGroup = (signal) => {
      try {
        process.kill(-this.pid, signal);
      } catch {}
    };
    signalGroup("SIGTERM");
    debug(`stopping ${this.name} (${this.pid})`);
    const timer = setTimeout(() => signalGroup("SIGKILL"), grace);
    await this.exited;
    clearTimeout(timer);
    signalGroup("SIGKILL"); // anything of the group that outlived its leader
    return this.exited;
  }
}

/** Runs a short command to its end; resolves {code, stdout, stderr}. */
export function run(command, args, { env, timeout = 20_000, input } = {}) {
  return new Promise((resolve) => {
    const child = execFile(
      command,
      args,
      { env: env ?? process.env, timeout, maxBuffer: 16 * 1024 * 1024 },
      (error, stdout, stderr) => {
        resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr, signal: error?.signal });
      },
    );
    if (input !== undefined) child.stdin.end(input);
  });
}

/** Polls `condition` until it returns a truthy value (which is returned); fails after `timeout`. */
export async function waitFor(condition, { timeout = defaultTimeout, interval = 100, message } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      // A condition that never settles (a WebDriver command that hangs) counts as failed.
      const left = Math.max(deadline - Date.now(), interval);
      const value = await withTimeout(Promise.resolve().then(condition), left, "one check");
      if (value) return value;
    } catch (error) {
      lastError = error;
      debug(`waiting for ${message ?? "a condition"}: ${error.message}`);
    }
    if (Date.now() > deadline) {
      debug(`gave up waiting for ${message ?? "a condition"}`);
      const why = lastError ? ` (last error: ${lastError.message})` : "";
      throw new Error(`timed out after ${timeout} ms waiting for ${message ?? "a condition"}${why}`);
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

async function freePort() {
  const server = net.createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

// ---- display --------------------------------------------------------------------------

/** An Xvfb display of its own (free number chosen by Xvfb), optionally with openbox. */
export async function startDisplay({ windowManager = false, size = "1400x900" } = {}) {
  const xvfb = new Child(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", `${size}x24`, "-nolisten", "tcp", "-noreset"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  let number = "";
  const fd = xvfb.process.stdio[3];
  await waitFor(
    async () => {
      if (!xvfb.running) throw new Error(`Xvfb exited: ${xvfb.output}`);
      const chunk = fd.read();
      if (chunk) number += chunk.toString();
      return number.includes("\n");
    },
    { timeout: 15_000, interval: 50, message: "Xvfb to report its display" },
  );
  const display = {
    name: `:${number.trim()}`,
    xvfb,
    windowManager: null,
    env(extra = {}) {
      return { ...process.env, DISPLAY: this.name, ...extra };
    },
    async stop() {
      await this.windowManager?.stop();
      await xvfb.stop();
    },
  };
  if (windowManager) {
    display.windowManager = new Child("openbox", ["--sm-disable"], { env: display.env() });
    await waitFor(
      async () => {
        const { stdout } = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], {
          env: display.env(),
        });
        return /window id/.test(stdout);
      },
      { timeout: 15_000, message: "openbox to manage the display" },
    );
  }
  return display;
}

// ---- profile --------------------------------------------------------------------------

/** A private HOME with its own XDG folders; `remove()` deletes it. */
/**
 * A folder NAME inside the profile (same file system as its trash) holding copies of media
 * fixtures: `files` maps each file's path in the folder to a file of tests/fixtures/media.
 */
export async function fixtureFolder(profile, name, files) {
  const dir = path.join(profile.dir, name);
  await fs.mkdir(dir, { recursive: true });
  for (const [file, source] of Object.entries(files)) {
    await fs.mkdir(path.dirname(path.join(dir, file)), { recursive: true });
    await fs.copyFile(path.join(repoRoot, "tests/fixtures/media", source), path.join(dir, file));
  }
  return dir;
}

export async function createProfile() {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), "kestrova-e2e-"));
  const profile = {
    dir,
    home: path.join(dir, "home"),
    configDir: path.join(dir, "home/.config"),
    dataDir: path.join(dir, "home/.local/share"),
    cacheDir: path.join(dir, "home/.cache"),
    runtimeDir: path.join(dir, "runtime"),
    /** The folder that holds settings.json and the window state. */
    get appConfigDir() {
      return path.join(this.configDir, "app.kestrova.Kestrova");
    },
    env() {
      return {
        HOME: this.home,
        XDG_CONFIG_HOME: this.configDir,
        XDG_DATA_HOME: this.dataDir,
        XDG_CACHE_HOME: this.cacheDir,
        XDG_RUNTIME_DIR: this.runtimeDir,
      };
    },
    /**
     * Makes a fake default browser and mail program for http, https and mailto; every
     * address it is asked to open is appended to the returned file, one per line.
     */
    async installFakeBrowser() {
      const log = path.join(dir, "opened-urls.txt");
      const script = path.join(dir, "fake-browser");
      await fs.writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
      const schemes = ["http", "https", "mailto"].map((s) => `x-scheme-handler/${s}`);
      const apps = path.join(this.dataDir, "applications");
      await fs.mkdir(apps, { recursive: true });
      await fs.writeFile(
        path.join(apps, "kestrova-e2e-browser.desktop"),
        `[Desktop Entry]\nType=Application\nName=E2E browser\nExec=${script} %u\n` +
          `MimeType=${schemes.join(";")};\nNoDisplay=true\n`,
      );
      await fs.writeFile(
        path.join(this.configDir, "mimeapps.list"),
        `[Default Applications]\n${schemes.map((s) => `${s}=kestrova-e2e-browser.desktop`).join("\n")}\n`,
      );
      return log;
    },
    async remove() {
      // A web process that is still exiting may write its shader cache meanwhile: retry, and
      // never fail a test over leftovers in a temporary folder.
      await fs
        .rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 })
        .catch((error) => console.warn(`[e2e] could not remove ${dir}: ${error.message}`));
    },
  };
  for (const folder of [profile.configDir, profile.dataDir, profile.cacheDir]) {
    await fs.mkdir(folder, { recursive: true });
  }
  await fs.mkdir(profile.runtimeDir, { recursive: true, mode: 0o700 });
  return profile;
}

// ---- the program ------------------------------------------------------------------------

const callScript = `
  const [detail, id, done] = arguments;
  const onReply = (event) => {
    const reply = JSON.parse(event.detail);
    if (reply.id !== id) return;
    window.removeEventListener("kestrova:reply", onReply);
    done(reply);
  };
  window.addEventListener("kestrova:reply", onReply);
  window.dispatchEvent(new CustomEvent("kestrova:call", { detail }));
`;

// Ids far above the interface's own, so its bridge never mistakes our replies for its calls.
let nextCallId = 2 ** 40;

class App {
  constructor({ display, profile, driverProcess, driver, env }) {
    this.display = display;
    this.profile = profile;
    this.driverProcess = driverProcess;
    this.driver = driver;
    this.env = env;
    this.closed = false;
  }

  waitFor(condition, options) {
    return waitFor(condition, options);
  }

  keys(...keys) {
    return this.driver.actions().sendKeys(...keys).perform();
  }

  focused() {
    return this.driver.executeScript(
      "const e = document.activeElement; if (!e || e === document.body) return 'BODY';" +
        "return e.getAttribute('aria-label') || e.textContent;",
    );
  }

  async tabTo(name, limit = 40) {
    for (let i = 0; i < limit; i++) {
      if ((await this.focused()) === name) return;
      await this.keys(Key.TAB);
    }
    throw new Error(`Tab never reached ${name}`);
  }

  /** One call from the page over the wire protocol; resolves the reply object. */
  async call(cmd, args = {}, { timeout = defaultTimeout } = {}) {
    const id = nextCallId++;
    return this.callText(JSON.stringify({ id, cmd, args }), id, { timeout });
  }

  /** Sends the call text `detail` as it stands (it need not be a valid call); resolves the reply with `id`. */
  async callText(detail, id, { timeout = defaultTimeout } = {}) {
    await this.driver.manage().setTimeouts({ script: timeout });
    return this.driver.executeAsyncScript(callScript, detail, id);
  }

  /**
   * Sends a call without waiting for its answer (e.g. one that opens a dialog); returns its
   * id for reply(). Starts recording first, so the answer is never missed.
   */
  async send(cmd, args = {}) {
    await this.recordEvents();
    const id = nextCallId++;
    await this.driver.executeScript(
      `window.dispatchEvent(new CustomEvent("kestrova:call", { detail: JSON.stringify({ id: arguments[0], cmd: arguments[1], args: arguments[2] }) }));`,
      id,
      cmd,
      args,
    );
    return id;
  }

  /** Waits for the answer to a call made with send(); resolves the reply object. */
  async reply(id, { timeout = defaultTimeout } = {}) {
    return waitFor(
      async () => (await this.recorded()).find((e) => e.kind === "reply" && e.id === id),
      { timeout, message: `the answer to call ${id}` },
    );
  }

  /** Waits for a top-level window titled exactly `title` and focuses it; returns its id. */
  async focusWindow(title, { timeout = defaultTimeout } = {}) {
    const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
    const id = await waitFor(
      async () => {
        const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", pattern], {
          env: this.display.env(),
        });
        return stdout.trim().split("\n").filter(Boolean)[0];
      },
      { timeout, message: `a window titled "${title}"` },
    );
    await this.xdotool("windowactivate", "--sync", id).catch(() => this.xdotool("windowfocus", "--sync", id));
    return id;
  }

  /**
   * Starts recording, in the page, every "kestrova:event" and "kestrova:reply" in the order
   * they arrive (idempotent).
   */
  async recordEvents() {
    await this.driver.executeScript(`
      if (!window.__kestrovaE2E) {
        const log = [];
        window.__kestrovaE2E = { log };
        window.addEventListener("kestrova:event", (event) => {
          log.push({ kind: "event", ...JSON.parse(event.detail) });
        });
        window.addEventListener("kestrova:reply", (event) => {
          log.push({ kind: "reply", ...JSON.parse(event.detail) });
        });
      }`);
  }

  /** The recorded events ({kind: "event", event, payload}), optionally only those named `name`. */
  async events(name) {
    const log = await this.recorded();
    return log.filter((e) => e.kind === "event" && (name === undefined || e.event === name));
  }

  /** Everything recorded so far: events and replies ({kind: "reply", id, ok, ...}), in order. */
  async recorded() {
    return this.driver.executeScript("return window.__kestrovaE2E?.log ?? [];");
  }

  /**
   * Drags `paths` from a small GTK drag source onto the middle of the window with the
   * mouse (xdotool, in small steps) and drops them there.
   */
  async dropFiles(paths, { ctrl = false } = {}) {
    const source = new Child(systemPython, [path.join(here, "tools/drag_source.py"), "1100", "100", ...paths], {
      env: this.env,
    });
    try {
      await waitFor(() => source.output.includes("ready"), { message: "the drag source to show" });
      const sourceId = (await this.xdotool("search", "--sync", "--onlyvisible", "--name", "^kestrova-drag-source$")).split("\n")[0];
      const from = await this.windowCenter(sourceId);
      const to = await this.windowCenter(await this.windowId());
      const steps = 24;
      const moves = [];
      for (let i = 1; i <= steps; i++) {
        const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
        const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
        moves.push("mousemove", String(x), String(y), "sleep", "0.05");
      }
      const hold = ctrl ? ["keydown", "ctrl"] : [];
      const release = ctrl ? ["keyup", "ctrl"] : [];
      await this.xdotool("mousemove", String(from.x), String(from.y), "sleep", "0.2", "mousedown", "1",
        ...moves, ...hold, "sleep", "0.3", "mouseup", "1", "sleep", "0.1", ...release);
      await waitFor(() => source.output.includes("drag-end"), { message: "the drag to end" });
    } finally {
      await source.stop();
    }
  }

  /**
   * Every row of the results grid, top to bottom, as the cell texts the user sees: the grid
   * draws only the rows in view, so this scrolls through it (and back) to read them all.
   */
  gridRows() {
    return this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const body = document.querySelector(".gbody");
      if (!body) return done([]);
      const seen = new Map();
      const start = body.scrollTop;
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      (async () => {
        for (let top = 0; ; top += Math.max(30, body.clientHeight - 30)) {
          body.scrollTop = top;
          body.dispatchEvent(new Event("scroll"));
          await frame();
          for (const r of document.querySelectorAll(".grow"))
            seen.set(r.offsetTop, [...r.querySelectorAll(".gcell")].map((c) => c.textContent));
          if (body.scrollTop + body.clientHeight >= body.scrollHeight - 1) break;
        }
        body.scrollTop = start;
        body.dispatchEvent(new Event("scroll"));
        await frame();
        done([...seen.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]));
      })();
    `);
  }

  /** Scrolls the results grid until the row whose first cell reads `name` is drawn; its element or null. */
  async scrollToGridRow(name) {
    return this.driver.executeAsyncScript(`
      const [name, done] = arguments;
      const body = document.querySelector(".gbody");
      const find = () => [...document.querySelectorAll(".grow")].find((r) => r.querySelector(".gcell")?.textContent === name);
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      (async () => {
        if (!body) return done(null);
        for (let top = 0; !find(); top += Math.max(30, body.clientHeight - 30)) {
          if (top > body.scrollHeight) return done(null);
          body.scrollTop = top;
          body.dispatchEvent(new Event("scroll"));
          await frame();
        }
        find().scrollIntoView({ block: "nearest" });
        await frame();
        done(find() ?? null);
      })();
    `, name);
  }

  /** The centre of an X window in screen coordinates. */
  async windowCenter(id) {
    const out = await this.xdotool("getwindowgeometry", "--shell", id);
    const v = Object.fromEntries(out.split("\n").map((line) => line.split("=")));
    return { x: Number(v.X) + Math.floor(Number(v.WIDTH) / 2), y: Number(v.Y) + Math.floor(Number(v.HEIGHT) / 2) };
  }

  /** The window's geometry {x, y, width, height} as X sees it. */
  async windowGeometry() {
    const out = await this.xdotool("getwindowgeometry", "--shell", await this.windowId());
    const v = Object.fromEntries(out.split("\n").map((line) => line.split("=")));
    return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
  }

  /** Waits until the window shows more than one flat colour (the interface has painted). */
  async waitForPaint({ timeout = defaultTimeout } = {}) {
    const id = await this.windowId();
    await waitFor(
      async () => {
        const { stdout } = await run(
          "bash",
          ["-c", `import -window ${id} png:- | convert png:- -format "%[fx:standard_deviation]" info:`],
          { env: this.display.env() },
        );
        return Number(stdout) > 0.02;
      },
      { timeout, interval: 250, message: "the interface to paint" },
    );
  }

  async xdotool(...args) {
    const result = await run("xdotool", args, { env: this.display.env() });
    if (result.code !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${result.stderr}`);
    return result.stdout.trim();
  }

  /** The X window id of the main window (the visible one of the program's class). */
  async windowId() {
    const ids = await waitFor(
      async () => {
        const { stdout } = await run(
          "xdotool",
          ["search", "--onlyvisible", "--classname", "^app\\.kestrova\\.Kestrova$"],
          { env: this.display.env() },
        );
        return stdout.trim().split("\n").filter(Boolean);
      },
      { message: "the main window to be mapped" },
    );
    return ids[0];
  }

  async windowTitle() {
    return this.xdotool("getwindowname", await this.windowId());
  }

  /** The window's _NET_WM_STATE atoms (needs a window manager), e.g. ["_NET_WM_STATE_MAXIMIZED_VERT"]. */
  async windowState() {
    const { stdout } = await run("xprop", ["-id", await this.windowId(), "_NET_WM_STATE"], {
      env: this.display.env(),
    });
    const match = /=\s*(.*)$/m.exec(stdout);
    return match ? match[1].split(",").map((s) => s.trim()) : [];
  }

  /** The process id of the program (from the window's _NET_WM_PID). */
  async pid() {
    return Number(await this.xdotool("getwindowpid", await this.windowId()));
  }

  /** The whole X screen as tests/e2e/artifacts/NAME.png; returns the file. */
  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = path.join(artifactsDir, `${name.replace(/[^\w.-]+/g, "_")}.png`);
    const result = await run("import", ["-window", "root", file], { env: this.display.env() });
    if (result.code !== 0) throw new Error(`screenshot failed: ${result.stderr}`);
    return file;
  }

  /**
   * The window alone, resized to each [width, height] in turn (the display must be larger) and
   * drawn in each theme, into tests/e2e/artifacts/NAME-WxH-THEME.png; the window keeps the
   * last size and theme.
   */
  async themeShots(name, sizes = [[1000, 680], [1920, 1080]], themes = ["dark", "light"]) {
    mkdirSync(artifactsDir, { recursive: true });
    for (const [width, height] of sizes) {
      await this.xdotool("windowsize", await this.windowId(), String(width), String(height));
      await this.waitFor(async () => (await this.driver.executeScript("return innerWidth")) === width, {
        message: `the window at ${width} × ${height}`,
      });
      for (const theme of themes) {
        await this.driver.executeScript("document.documentElement.dataset.theme = arguments[0]", theme);
        // A spinner turns for ever; the theme's transitions end.
        const settled =
          "return document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity)";
        await this.waitFor(() => this.driver.executeScript(settled), { message: "the theme's transitions to end" });
        const file = path.join(artifactsDir, `${name}-${width}x${height}-${theme}.png`);
        const result = await run("import", ["-window", String(await this.windowId()), file], { env: this.display.env() });
        if (result.code !== 0) throw new Error(`screenshot failed: ${result.stderr}`);
      }
    }
  }

  /** Closes the window as the user would and waits until the program has ended. */
  async quit() {
    if (this.closed) return;
    const pid = await this.pid().catch(() => undefined);
    this.closed = true;
    await withTimeout(this.driver.quit(), 15_000, "the WebDriver session to end").catch(() => {});
    if (pid) {
      await waitFor(() => !processAlive(pid), { timeout: 15_000, message: `kestrova (${pid}) to end` });
    }
    await this.driverProcess.stop();
  }

  /** Ends everything this app started, whatever state it is in. */
  async stop() {
    if (!this.closed) await this.quit().catch(() => {});
    await this.driverProcess.stop();
  }
}

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/**
 * Starts WebKitWebDriver (in a session bus of its own) and a session that launches the
 * program with --automation; resolves an App once the interface document has loaded.
 */
export async function launchKestrova({ display, profile, env = {}, sessionTimeout = 60_000 }) {
  await fs.access(binary).catch(() => {
    throw new Error(`no program at ${binary}: build it first, or set KVR_BINARY`);
  });
  const port = await freePort();
  debug(`starting WebKitWebDriver on port ${port}, display ${display.name}`);
  const fullEnv = display.env({
    ...profile.env(),
    LANG: "C.UTF-8",
    NO_AT_BRIDGE: "1", // no accessibility bus: nothing listens in a test
    GDK_BACKEND: "x11",
    ...env,
  });
  const driverProcess = new Child("dbus-run-session", ["--", "WebKitWebDriver", `--port=${port}`], {
    env: fullEnv,
  });
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitFor(
      async () => {
        if (!driverProcess.running) throw new Error(`WebKitWebDriver exited: ${driverProcess.output}`);
        const response = await fetch(`${url}/status`);
        return response.ok;
      },
      { timeout: 20_000, message: "WebKitWebDriver to listen" },
    );
    const capabilities = new Capabilities({
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
    // Without automation the session would never start: give it a limit.
    const driver = WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
    await withTimeout(driver.getSession(), sessionTimeout, "the WebDriver session to start");
    debug("session started");
    const app = new App({ display, profile, driverProcess, driver, env: fullEnv });
    await waitFor(
      async () =>
        (await driver.executeScript("return location.href + ' ' + document.readyState")) ===
        "kestrova://app/index.html complete",
      { message: "the interface document to load" },
    );
    return app;
  } catch (error) {
    await driverProcess.stop();
    error.message += `\n--- driver and program output ---\n${driverProcess.output}`;
    throw error;
  }
}

/**
 * Everything for one test: a display (with openbox when `windowManager`), a private
 * profile and the running program. All of it is stopped and removed when the test ends
 * (a final screenshot is kept in tests/e2e/artifacts/).
 */
export async function openKestrova(t, { windowManager = false, profile, display, env } = {}) {
  const ownDisplay = !display;
  const ownProfile = !profile;
  display ??= await startDisplay({ windowManager });
  debug(`display ${display.name} for "${t.name}"`);
  try {
    profile ??= await createProfile();
    const app = await launchKestrova({ display, profile, env });
    t.after(async () => {
      // Every step runs whatever the one before did.
      if (!app.closed) await app.screenshot(`${t.name}-end`).catch(() => {});
      await app.stop().catch(() => {});
      if (ownDisplay) await display.stop().catch(() => {});
      if (ownProfile) await profile.remove();
    });
    return app;
  } catch (error) {
    if (ownDisplay) await display.stop();
    if (ownProfile && profile) await profile.remove();
    throw error;
  }
}

/** Removes a folder made by a test when the test ends. */
export function removeLater(t, dir) {
  t.after(() => {
    try {
      rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.warn(`[e2e] could not remove ${dir}: ${error.message}`);
    }
  });
}
