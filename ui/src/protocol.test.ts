// @vitest-environment node
// The page's list of host commands (commands.ts) against the table the built program prints
// (`kestrova --commands`): the same names, argument keys, types and optionality. Runs after the
// build; without the program it fails and says so.

import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { k_commands, type ArgDecl, type CommandDecl } from "./commands";

/** The host's commands that the page never calls, each with the reason. */
const k_not_called: Readonly<Record<string, string>> = {
  probe_file:
    "one file's record, for scripts through kestrova-bridge; the page scans with scan_paths",
};

interface HostArg {
  key: string;
  type: string;
  optional: boolean;
}

interface HostRow {
  name: string;
  mode: string;
  args: HostArg[];
}

/** Runs the built program for its table: build/kestrova, or the program in KVR_BINARY. */
function hostTable(): HostRow[] {
  const program =
    process.env.KVR_BINARY ?? fileURLToPath(new URL("../../build/kestrova", import.meta.url));
  if (!existsSync(program))
    throw new Error(
      `${program} is missing: build the program first (scripts/build), then run this check`,
    );
  const run = spawnSync(program, ["--commands"], { encoding: "utf8", timeout: 60_000 });
  if (run.status !== 0)
    throw new Error(`${program} --commands failed (${run.status ?? run.signal}): ${run.stderr}`);
  return JSON.parse(run.stdout) as HostRow[];
}

/** Every way the page's declarations and the host's table disagree, one text each. */
function protocolDifferences(
  page: Readonly<Record<string, CommandDecl>>,
  host: readonly HostRow[],
  notCalled: Readonly<Record<string, string>>,
): string[] {
  const found: string[] = [];
  const rows = new Map(host.map((r) => [r.name, r]));
  for (const [name, decl] of Object.entries(page)) {
    const row = rows.get(name);
    if (!row) {
      found.push(`${name}: the page declares it, the host has no such command`);
      continue;
    }
    if (name in notCalled) found.push(`${name}: declared by the page and listed as not called`);
    const hostArgs = new Map(row.args.map((a) => [a.key, a]));
    const pageArgs = Object.entries(decl.args as Record<string, ArgDecl>);
    for (const [key, arg] of pageArgs) {
      const h = hostArgs.get(key);
      if (!h) found.push(`${name}.${key}: only the page declares it`);
      else if (h.type !== arg.type)
        found.push(`${name}.${key}: the page sends ${arg.type}, the host reads ${h.type}`);
      else if (h.optional !== arg.optional)
        found.push(
          `${name}.${key}: ${arg.optional ? "optional" : "required"} in the page, ` +
            `${h.optional ? "optional" : "required"} in the host`,
        );
    }
    for (const key of hostArgs.keys())
      if (!(key in decl.args)) found.push(`${name}.${key}: only the host declares it`);
  }
  for (const row of host)
    if (!(row.name in page) && !(row.name in notCalled))
      found.push(`${row.name}: a host command the page neither declares nor lists as not called`);
  for (const name of Object.keys(notCalled))
    if (!rows.has(name)) found.push(`${name}: listed as not called, but not a host command`);
  return found;
}

describe("the page's commands", () => {
  it("match the host's table: names, argument keys, types and optionality", () => {
    expect(protocolDifferences(k_commands, hostTable(), k_not_called)).toEqual([]);
  });

  it("are told apart from the host's table on every kind of difference", () => {
    const host: HostRow[] = [
      {
        name: "trash_duplicate",
        mode: "background",
        args: [
          { key: "path", type: "path", optional: false },
          { key: "size", type: "count", optional: false },
          { key: "compareBytes", type: "flag", optional: true },
        ],
      },
      { name: "probe_file", mode: "inline", args: [] },
      { name: "forget_results", mode: "inline", args: [] },
    ];
    const page = {
      trash_duplicate: {
        args: {
          path: { type: "text", optional: false },
          compareBytes: { type: "flag", optional: false },
          mtime: { type: "text", optional: false },
        },
      },
      find_duplicates: { args: {} },
    } satisfies Record<string, CommandDecl>;
    expect(protocolDifferences(page, host, { gone: "?" })).toEqual([
      "trash_duplicate.path: the page sends text, the host reads path",
      "trash_duplicate.compareBytes: required in the page, optional in the host",
      "trash_duplicate.mtime: only the page declares it",
      "trash_duplicate.size: only the host declares it",
      "find_duplicates: the page declares it, the host has no such command",
      "probe_file: a host command the page neither declares nor lists as not called",
      "forget_results: a host command the page neither declares nor lists as not called",
      "gone: listed as not called, but not a host command",
    ]);
  });
});
