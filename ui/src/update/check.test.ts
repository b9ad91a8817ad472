import { afterEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "../bridge_mock";
import {
  checkUpdate,
  compareVersions,
  manifestAddress,
  productPageAddress,
  runUpdateCheck,
  type UpdateState,
} from "./check";

describe("compareVersions", () => {
  it.each([
    ["1.0.2", "1.0.10", -1],
    ["1.2", "1.2.0", 0],
    ["1.0.2", "1.0.2.7", 0],
    ["1.0.2", "2", -1],
    ["1.0.2", "beta.1", 1],
    ["2.0.0", "1.9.9", 1],
    [" 1. +2.3x", "1.2.3", 0],
    ["1.-1", "1.0", -1],
  ] as const)("%j against %j gives %i", (a, b, want) => {
    expect(compareVersions(a, b)).toBe(want);
  });
});

let mock: MockBridge | null = null;
afterEach(() => {
  mock?.restore();
  mock = null;
});

function serve(reply: string | Error) {
  mock = installMockBridge({
    check_for_update: () => {
      if (reply instanceof Error) throw reply;
      return reply;
    },
  });
}

describe("checkUpdate", () => {
  it("asks for the manifest on the product's site", async () => {
    serve('{"version":"1.0.2"}');
    await checkUpdate("1.0.2");
    expect(mock!.callsOf("check_for_update")).toEqual([{ url: manifestAddress }]);
    expect(manifestAddress).toMatch(/^https:\/\/kestrova\.app\/kvr-latest\.json$/);
    expect(productPageAddress).toBe("https://kestrova.app/kestrova");
  });

  it.each([
    ['{"version":"1.0.3"}', { status: "update", version: "1.0.3", url: productPageAddress }],
    [
      '{"version":"1.0.3","url":""}',
      { status: "update", version: "1.0.3", url: productPageAddress },
    ],
    [
      '{"version":"1.1","url":"https://kestrova.app/dl"}',
      { status: "update", version: "1.1", url: "https://kestrova.app/dl" },
    ],
    ['{"version":"1.0.2"}', { status: "current" }],
    ['{"version":"0.9"}', { status: "current" }],
    ['{"version":""}', { status: "current" }],
    ['{"other":1}', { status: "current" }],
    ['{"version":2}', { status: "error" }],
    ["null", { status: "error" }],
    ["<html>Sign in to the network</html>", { status: "error" }],
    [new Error("HTTP status 404"), { status: "error" }],
  ])("a reply of %s gives %j for 1.0.2", async (reply, want) => {
    serve(reply);
    expect(await checkUpdate("1.0.2")).toEqual(want);
  });
});

describe("runUpdateCheck", () => {
  async function run(asked: boolean, reply: string | Error, version = "1.0.2") {
    serve(reply);
    const seen: Partial<UpdateState>[] = [];
    await runUpdateCheck(asked, version, (p) => seen.push(p));
    return seen;
  }

  it("stores an update, clears it when current, and shows errors only when asked", async () => {
    expect(await run(true, '{"version":"1.0.3"}')).toEqual([
      { checkState: "checking" },
      { update: { version: "1.0.3", url: productPageAddress }, checkState: "idle" },
    ]);
    expect(await run(false, '{"version":"1.0.2"}')).toEqual([
      { update: null, checkState: "current" },
    ]);
    expect(await run(true, "oops")).toEqual([{ checkState: "checking" }, { checkState: "error" }]);
    expect(await run(false, "oops")).toEqual([{ checkState: "idle" }]);
  });

  it("does nothing while the version is unknown", async () => {
    expect(await run(true, '{"version":"9"}', "")).toEqual([]);
    expect(mock!.calls).toEqual([]);
  });
});
