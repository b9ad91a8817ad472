// Every text of the interface against the background it is drawn on, in both themes, computed
// from the style tokens themselves: WCAG AA asks 4.5:1 for text and 3:1 for large text and for
// marks that are not text.

import { describe, expect, it } from "vitest";
import css from "./tokens.css?raw";

/** The custom properties of the first rule whose selector is exactly `selector`. */
function tokens(selector: string): Record<string, string> {
  const at = css.indexOf(`${selector} {`);
  if (at < 0) throw new Error(`no rule ${selector}`);
  const body = css.slice(css.indexOf("{", at) + 1, css.indexOf("}", at));
  const out: Record<string, string> = {};
  for (const m of body.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) out[m[1]!] = m[2]!.trim();
  return out;
}

const dark = tokens(":root");
const light = { ...dark, ...tokens(':root[data-theme="light"]') };

type Rgba = [number, number, number, number];

function parse(hex: string): Rgba {
  const m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(hex.trim());
  if (!m) throw new Error(`not a colour: ${hex}`);
  const v = parseInt(m[1]!, 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255, m[2] ? parseInt(m[2], 16) / 255 : 1];
}

/** A colour: a token name, a literal, or "under+over" with a translucent colour laid over. */
function colour(layers: string, set: Record<string, string>): Rgba {
  const [under, ...overs] = layers.split("+");
  const lookup = (s: string) => parse(s.startsWith("--") ? (set[s] ?? `missing ${s}`) : s);
  let c = lookup(under!);
  for (const o of overs) {
    const t = lookup(o);
    c = [0, 1, 2].map((i) => t[i]! * t[3] + c[i]! * (1 - t[3])).concat(1) as Rgba;
  }
  return c;
}

function luminance([r, g, b]: Rgba): number {
  const lin = (v: number) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function contrast(fg: Rgba, bg: Rgba): number {
  const [a, b] = [luminance(fg), luminance(bg)].sort((x, y) => y - x);
  return (a! + 0.05) / (b! + 0.05);
}

// What is drawn where: [text colour, background, least ratio, what it is].
const k_pairs: [string, string, number, string][] = [
  ["--text", "--bg", 4.5, "page text, empty state, input fields"],
  ["--text", "--panel", 4.5, "cards, bars, menus, dialogs"],
  ["--text", "--panel-2", 4.5, "grid header, hovered menu items"],
  ["--text", "--panel+#7f7f7f0d", 4.5, "striped grid rows"],
  ["--text", "--panel+#3b82f638", 4.5, "selected grid row"],
  ["--text", "--warn-bg", 4.5, "warnings card"],
  ["--text", "--error-bg", 4.5, "error banner"],
  ["--muted", "--bg", 4.5, "hints, toolbar check boxes, count, filter placeholder, set heads"],
  ["--muted", "--panel", 4.5, "detail labels, dialog close, unreadable rows"],
  ["--muted", "--panel+#7f7f7f0d", 4.5, "unreadable rows, striped"],
  ["--muted", "--panel-2", 4.5, "duplicates summary"],
  ["--muted", "--panel+#c0334d12", 4.5, "struck paths of copies to delete"],
  ["--accent-text", "--bg", 4.5, "CRC texts in duplicate set heads"],
  ["--accent-text", "--panel", 4.5, "card headings, links, keep tag, active button"],
  ["--accent-text", "--panel-2", 4.5, "hovered grid header"],
  ["--on-accent", "--accent", 4.5, "primary buttons, hovered context menu item"],
  ["--on-accent", "--accent-hover", 4.5, "primary button under the pointer"],
  ["--on-accent", "--danger", 4.5, "danger buttons"],
  ["--on-accent", "--danger-hover", 4.5, "danger buttons under the pointer"],
  ["--danger-text", "--panel", 4.5, "danger menu item, rename error"],
  ["--pink", "--panel+#c0334d12", 4.5, "delete tag"],
  ["--pink", "--bg", 4.5, "waste figure in set heads"],
  ["--amber", "--warn-bg", 4.5, "warnings card heading"],
  ["--amber", "--panel", 3, "warning mark in the grid (not text)"],
  ["--amber", "--panel+#3b82f638", 3, "warning mark on the selected row"],
  ["--accent-text", "--bg+#3b82f629", 4.5, "update pill"],
];

describe.each([
  ["dark", dark],
  ["light", light],
])("the %s theme", (_name, set) => {
  it.each(k_pairs)("%s on %s reaches %s:1 (%s)", (fg, bg, least) => {
    expect(contrast(colour(fg, set), colour(bg, set))).toBeGreaterThanOrEqual(least);
  });
});

describe("the light set", () => {
  it("is the same in the system-preference rule as under data-theme", () => {
    const media = css.slice(css.indexOf("@media (prefers-color-scheme: light)"));
    const auto = tokens(":root:not([data-theme])");
    expect(media).toContain(":root:not([data-theme])");
    expect(auto).toEqual(tokens(':root[data-theme="light"]'));
  });
});
