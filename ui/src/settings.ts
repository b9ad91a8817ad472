// The interface's persisted settings: parsing the stored text (forgiving: anything unusable
// falls back to its default) and the compact text that is saved.

import { k_default_visible } from "./columns";

export type Theme = "auto" | "dark" | "light";
export type DoubleClickAction = "play" | "reveal" | "details";
/** Which copy of a duplicate set is kept when the user picks none. */
export type KeepRule = "first" | "original" | "shortest" | "oldest" | "newest";

export interface UiSettings {
  recursive: boolean;
  autoFit: boolean;
  sortKey: string;
  sortDir: 1 | -1;
  visible: string[];
  widths: Record<string, number>;
  concurrency: number;
  thorough: boolean;
  /** Seconds MediaInfo may take on one file; null: the host's default for the parse mode. */
  timeLimit: number | null;
  theme: Theme;
  binaryUnits: boolean;
  doubleClick: DoubleClickAction;
  extensions: string[] | null;
  remember: boolean;
  installId: string;
  hashAllFiles: boolean;
  verifyBytes: boolean;
  keepRule: KeepRule;
  /** The details' share of the area they split with the grid, below it (0.15 to 0.85). */
  detailsBelow: number;
  /** The same beside the grid. */
  detailsBeside: number;
  /** Where the file dialogs open: the folder the last one went to; "" for the home folder. */
  lastFolder: string;
}

/** Defaults for everything but `installId`, which is made on first start. */
export function defaultSettings(installId: string): UiSettings {
  return {
    recursive: true,
    autoFit: true,
    sortKey: "name",
    sortDir: 1,
    visible: [...k_default_visible],
    widths: {},
    concurrency: 4,
    thorough: false,
    timeLimit: null,
    theme: "auto",
    binaryUnits: false,
    doubleClick: "play",
    extensions: null,
    remember: true,
    installId,
    hashAllFiles: false,
    verifyBytes: true,
    keepRule: "first",
    detailsBelow: 0.55,
    detailsBeside: 0.36,
    lastFolder: "",
  };
}

const isBool = (v: unknown): v is boolean => typeof v === "boolean";
const isStr = (v: unknown): v is string => typeof v === "string";
const isStrArray = (v: unknown): v is string[] => Array.isArray(v) && v.every(isStr);
const oneOf =
  <T extends string>(...values: T[]) =>
  (v: unknown): v is T =>
    isStr(v) && (values as string[]).includes(v);

const isShare = (v: unknown) => typeof v === "number" && v >= 0.15 && v <= 0.85;

function isWidths(v: unknown): v is Record<string, number> {
  if (!v || typeof v !== "object" || Array.isArray(v)) return false;
  return Object.values(v).every((w) => typeof w === "number" && Number.isFinite(w));
}

const k_checks: { [K in keyof UiSettings]: (v: unknown) => boolean } = {
  recursive: isBool,
  autoFit: isBool,
  sortKey: isStr,
  sortDir: (v) => v === 1 || v === -1,
  visible: isStrArray,
  widths: isWidths,
  concurrency: (v) => Number.isInteger(v) && (v as number) >= 1 && (v as number) <= 16,
  thorough: isBool,
  timeLimit: (v) =>
    v === null || (Number.isInteger(v) && (v as number) >= 1 && (v as number) <= 86400),
  theme: oneOf("auto", "dark", "light"),
  binaryUnits: isBool,
  doubleClick: oneOf("play", "reveal", "details"),
  extensions: (v) => v === null || isStrArray(v),
  remember: isBool,
  installId: (v) => isStr(v) && v !== "",
  hashAllFiles: isBool,
  verifyBytes: isBool,
  keepRule: oneOf("first", "original", "shortest", "oldest", "newest"),
  detailsBelow: isShare,
  detailsBeside: isShare,
  lastFolder: isStr,
};

/**
 * Settings from the stored text: bad JSON or a non-object means all defaults; a key that is
 * missing, null or of the wrong type takes its default; unknown keys are ignored. `newId` makes
 * the install identifier when the text has none.
 */
export function parseSettings(text: string | null | undefined, newId: () => string): UiSettings {
  let obj: Record<string, unknown> = {};
  try {
    const v: unknown = text == null ? null : JSON.parse(text);
    if (v && typeof v === "object" && !Array.isArray(v)) obj = v as Record<string, unknown>;
  } catch {
    // unreadable settings: start from the defaults
  }
  const out = defaultSettings("") as unknown as Record<string, unknown>;
  for (const key of Object.keys(k_checks) as (keyof UiSettings)[]) {
    const v = obj[key];
    if (v !== null && v !== undefined && k_checks[key](v)) out[key] = structuredCopy(v);
  }
  const settings = out as unknown as UiSettings;
  if (!settings.installId) settings.installId = newId();
  return settings;
}

function structuredCopy(v: unknown): unknown {
  return v && typeof v === "object" ? JSON.parse(JSON.stringify(v)) : v;
}

/** The compact settings text, keys in their fixed order. */
export function serializeSettings(s: UiSettings): string {
  const ordered: UiSettings = {
    recursive: s.recursive,
    autoFit: s.autoFit,
    sortKey: s.sortKey,
    sortDir: s.sortDir,
    visible: s.visible,
    widths: s.widths,
    concurrency: s.concurrency,
    thorough: s.thorough,
    timeLimit: s.timeLimit,
    theme: s.theme,
    binaryUnits: s.binaryUnits,
    doubleClick: s.doubleClick,
    extensions: s.extensions,
    remember: s.remember,
    installId: s.installId,
    hashAllFiles: s.hashAllFiles,
    verifyBytes: s.verifyBytes,
    keepRule: s.keepRule,
    detailsBelow: s.detailsBelow,
    detailsBeside: s.detailsBeside,
    lastFolder: s.lastFolder,
  };
  return JSON.stringify(ordered);
}
