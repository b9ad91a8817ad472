// Asking the product's site for the newest version: the host only fetches the manifest's text;
// parsing and comparing happen here.

import { invoke } from "../bridge";

const k_site = "https://kestrova.app";
/** Where the newest version is published. */
export const manifestAddress = `${k_site}/kvr-latest.json`;
/** The product's page; the download address when the manifest names none. */
export const productPageAddress = `${k_site}/kestrova`;

export type UpdateCheckResult =
  { status: "update"; version: string; url: string } | { status: "current" } | { status: "error" };

export type CheckState = "idle" | "checking" | "current" | "error";

/** A newer version and the page to download it from. */
export interface UpdateInfo {
  version: string;
  url: string;
}

function piece(text: string | undefined): number {
  // Lenient like a C-style decimal parse: leading blanks, a sign, then digits; nothing gives 0.
  const n = text === undefined ? NaN : parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}

/** -1 when a is older than b, 1 when newer, 0 when equal; only the first three pieces count. */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const pa = a.split(".");
  const pb = b.split(".");
  for (let i = 0; i < 3; i++) {
    const x = piece(pa[i]);
    const y = piece(pb[i]);
    if (x < y) return -1;
    if (x > y) return 1;
  }
  return 0;
}

/** Fetches and reads the manifest; every failure becomes "error", never a rejection. */
export async function checkUpdate(running: string): Promise<UpdateCheckResult> {
  try {
    const text = await invoke("check_for_update", { url: manifestAddress });
    const manifest: unknown = JSON.parse(text);
    if (manifest === null) return { status: "error" };
    const { version, url } = manifest as { version?: unknown; url?: unknown };
    if (!version) return { status: "current" };
    if (typeof version !== "string") return { status: "error" };
    if (compareVersions(running, version) !== -1) return { status: "current" };
    return {
      status: "update",
      version,
      url: typeof url === "string" && url !== "" ? url : productPageAddress,
    };
  } catch {
    return { status: "error" };
  }
}

/** What a check changes in the main view's state. */
export interface UpdateState {
  update: UpdateInfo | null;
  checkState: CheckState;
}

/**
 * Runs one check and reports each state change through `apply`. Nothing happens without a known
 * version. A quiet check (asked false) never shows "checking" or "error".
 */
export async function runUpdateCheck(
  asked: boolean,
  version: string,
  apply: (patch: Partial<UpdateState>) => void,
): Promise<void> {
  if (!version) return;
  if (asked) apply({ checkState: "checking" });
  const r = await checkUpdate(version);
  if (r.status === "update")
    apply({ update: { version: r.version, url: r.url }, checkState: "idle" });
  else if (r.status === "current") apply({ update: null, checkState: "current" });
  else apply({ checkState: asked ? "error" : "idle" });
}
