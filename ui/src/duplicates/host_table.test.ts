/// <reference types="node" />
// The shared duplicate table (tests/fixtures/duplicate_cases.json) through the real host: each
// case's files are made in a temporary folder, `find_duplicates` is asked through
// kestrova-bridge, and the window's flow applies its answer. The same table runs through the
// host's module (C++ unit test) and `kestrova dupes` (integration test). Runs after the build;
// without the program it fails and says so.

import { execFileSync } from "node:child_process";
import { existsSync, linkSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "../bridge_mock";
import { findDuplicates } from "../flows";
import type { KeepRule } from "../settings";
import { defaultSettings } from "../settings";
import { AppStore } from "../store";
import { currentSets, keptPath, planDeletion } from "./sets";
import { makeRecord } from "./test_record";

interface CaseFile {
  name: string;
  text?: string;
  hex?: string;
  linkTo?: string;
}
interface Case {
  what: string;
  files: CaseFile[];
  keep: KeepRule;
  sets: number;
  kept: string | null;
  crc?: string;
  reclaim: number;
}

// Vitest runs in ui/.
const root = resolve(process.cwd(), "..");
const bridge = process.env.KVR_BRIDGE ?? join(root, "build", "kestrova-bridge");
const table = JSON.parse(
  readFileSync(join(root, "tests/fixtures/duplicate_cases.json"), "utf8"),
) as { cases: Case[] };
const temp = mkdtempSync(join(tmpdir(), "kvr-dups-"));
afterAll(() => rmSync(temp, { recursive: true, force: true }));

/** The case's files in a folder of its own; their full paths in table order. */
function makeFiles(c: Case, folder: string): string[] {
  const dir = join(temp, folder);
  execFileSync("mkdir", ["-p", dir]);
  return c.files.map((f) => {
    const path = join(dir, f.name);
    if (f.linkTo) linkSync(join(dir, f.linkTo), path);
    else writeFileSync(path, f.hex ? Buffer.from(f.hex, "hex") : (f.text ?? ""));
    return path;
  });
}

/** The host's answer to one call, through kestrova-bridge. */
function askHost(cmd: string, args: unknown): unknown {
  const out = execFileSync(bridge, [], { input: JSON.stringify({ id: 1, cmd, args }) + "\n" });
  const reply = out
    .toString()
    .split("\n")
    .filter((l) => l !== "")
    .map((l) => JSON.parse(l) as { id?: number; ok?: boolean; value?: unknown; error?: string })
    .find((m) => m.id === 1)!;
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}

let mock: MockBridge;
beforeEach(() => {
  mock = installMockBridge({ save_settings: () => null });
  mock.handlers.find_duplicates = (args: unknown) => askHost("find_duplicates", args);
});
afterEach(() => mock.restore());

describe("the shared duplicate table through find_duplicates", () => {
  beforeAll(() => {
    if (!existsSync(bridge))
      throw new Error(`${bridge} is missing: build the program first (scripts/build)`);
  });

  it.each(table.cases.map((c, i) => [c.what, c, i] as const))("%s", async (_what, c, i) => {
    const paths = makeFiles(c, `case${i}`);
    const store = new AppStore(defaultSettings("id"), async () => undefined);
    store.update({ results: paths.map((path) => makeRecord({ path })) });
    await findDuplicates(store);
    expect(store.state.errorText).toBe("");
    const sets = currentSets(store.state.duplicateSets, store.state.results);
    expect(sets).toHaveLength(c.sets);
    const plan = planDeletion(sets, {}, c.keep);
    expect(plan.totalWaste).toBe(c.reclaim);
    if (c.kept !== null)
      expect(keptPath(sets[0]!, {}, c.keep)).toBe(join(temp, `case${i}`, c.kept));
    if (c.crc) expect(sets[0]!.crc).toBe(c.crc);
  });
});
