// The main window itself: first start, the remembered state, and start-up without a display.
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import {
  binary,
  createProfile,
  launchKestrova,
  openKestrova,
  product,
  repoRoot,
  run,
  startDisplay,
} from "../harness.mjs";

const stateFile = (profile) => path.join(profile.appConfigDir, "window-state.ini");

test("the first window is 1000 × 680, shows the interface and takes its title", async (t) => {
  const app = await openKestrova(t);
  const d = app.driver;

  assert.deepEqual(await d.executeScript("return [window.innerWidth, window.innerHeight]"), [1000, 680]);
  const geometry = await app.windowGeometry();
  assert.deepEqual([geometry.width, geometry.height], [1000, 680]);

  const heading = await d.findElement(By.css("h1"));
  assert.equal(await heading.getText(), "Kestrova");
  assert.equal(await heading.isDisplayed(), true);
  const title = `Kestrova v${product.version}`;
  await app.waitFor(async () => (await app.windowTitle()) === title, {
    message: `the title "${title}"`,
  });

  await app.waitForPaint();
  await app.screenshot("main-window");

  // Closing writes the window state; the web view itself keeps nothing in the user's folders.
  await app.quit();
  assert.match(await fs.readFile(stateFile(app.profile), "utf8"), /^width=1000\nheight=680$/m);
  const written = await fs.readdir(app.profile.home, { recursive: true });
  assert.deepEqual(written.filter((name) => /webkit/i.test(name)), []);
});

test("a saved size and position are restored; a damaged state file gives the defaults", async (t) => {
  const display = await startDisplay();
  t.after(() => display.stop());
  const cases = [
    {
      file: "[window]\nwidth=820\nheight=540\nx=60\ny=40\nmaximized=false\nfullscreen=false\n",
      expected: { x: 60, y: 40, width: 820, height: 540 },
    },
    { file: "[window]\nwidth=-5\nheight=banana\n\u0000garbage", expected: { width: 1000, height: 680 } },
  ];
  for (const { file, expected } of cases) {
    const profile = await createProfile();
    t.after(() => profile.remove());
    await fs.mkdir(profile.appConfigDir, { recursive: true });
    await fs.writeFile(stateFile(profile), file);
    const app = await launchKestrova({ display, profile });
    try {
      const geometry = await app.windowGeometry();
      const seen = expected.x === undefined ? { width: geometry.width, height: geometry.height } : geometry;
      assert.deepEqual(seen, expected);
    } finally {
      await app.stop();
    }
  }
});

test("a maximized window opens maximized again after a restart", async (t) => {
  const display = await startDisplay({ windowManager: true });
  const profile = await createProfile();
  t.after(async () => {
    await display.stop();
    await profile.remove();
  });
  const isMaximized = async (app) => {
    const state = await app.windowState();
    return state.includes("_NET_WM_STATE_MAXIMIZED_VERT") && state.includes("_NET_WM_STATE_MAXIMIZED_HORZ");
  };

  const first = await launchKestrova({ display, profile });
  try {
    assert.equal(await isMaximized(first), false);
    await first.driver.manage().window().maximize();  // asks the window manager, like the button
    await first.waitFor(() => isMaximized(first), { message: "the window to be maximized" });
    await first.quit();
  } finally {
    await first.stop();
  }
  const saved = await fs.readFile(stateFile(profile), "utf8");
  assert.match(saved, /^maximized=true$/m);
  assert.match(saved, /^width=1000$/m, "the normal size is kept for un-maximizing");

  const second = await launchKestrova({ display, profile });
  try {
    await second.waitFor(() => isMaximized(second), { message: "the restarted window to be maximized" });
    const inner = await second.driver.executeScript("return [window.innerWidth, window.innerHeight]");
    assert.ok(inner[0] > 1000 && inner[1] > 680, `inner size ${inner} fills the screen`);
    await second.waitForPaint();
    await second.screenshot("maximized-after-restart");
  } finally {
    await second.stop();
  }
});

test("without a display the program says so on one line and exits 1", async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const { code, stdout, stderr } = await run(binary, [], { env, timeout: 30_000 });
  assert.equal(code, 1);
  assert.equal(stdout, "");
  assert.equal(stderr, "kestrova: cannot open a display: a graphical session is required\n");
});

test("the compiled-in icon is the artwork in resources/icons", async () => {
  const artwork = await fs.readFile(path.join(repoRoot, "resources/icons/app.kestrova.Kestrova.svg"), "utf8");
  const source = await fs.readFile(path.join(repoRoot, "resources/icons/app_icon_svg.inc"), "utf8");
  const embedded = /R"svg\(([\s\S]*)\)svg"/.exec(source)?.[1];
  assert.equal(embedded, artwork, "run resources/icons/make_icon_source after editing the icon");
});
