// What a key pressed in the results grid means, after the ARIA grid pattern and the file managers
// people already know.

import type { MoveKey } from "./selection";

/** How a click or a move changes the selection. */
export type PickHow =
  /** Only this row selected (plain click, plain arrow). */
  | "only"
  /** Ctrl+click: the row joins or leaves the selection. */
  | "toggle"
  /** Shift+click, Shift+arrow: the range from the anchor. */
  | "extend"
  /** Ctrl+arrow: only the focus moves. */
  | "focus"
  /** Right-click: a selection holding the row is kept, otherwise only this row. */
  | "context";

export type GridCommand = "open" | "rename" | "trash" | "copy" | "all" | "toggle" | "menu";

export type GridKey = { move: MoveKey; how: PickHow } | { command: GridCommand };

interface KeyLike {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

const k_moves = new Set<string>(["ArrowUp", "ArrowDown", "PageUp", "PageDown", "Home", "End"]);

/** The grid's reading of a key press, or null for keys the grid leaves alone. */
export function gridKey(e: KeyLike): GridKey | null {
  if (e.altKey || e.metaKey) return null;
  if (k_moves.has(e.key)) {
    const how: PickHow = e.shiftKey ? "extend" : e.ctrlKey ? "focus" : "only";
    return { move: e.key as MoveKey, how };
  }
  if (e.ctrlKey) {
    if (e.shiftKey) return null;
    switch (e.key.toLowerCase()) {
      case "a":
        return { command: "all" };
      case "c":
        return { command: "copy" };
      case " ":
        return { command: "toggle" };
    }
    return null;
  }
  if (e.key === "F10" && e.shiftKey) return { command: "menu" };
  if (e.shiftKey) return null;
  switch (e.key) {
    case "Enter":
      return { command: "open" };
    case "F2":
      return { command: "rename" };
    case "Delete":
      return { command: "trash" };
    case "ContextMenu":
      return { command: "menu" };
  }
  return null;
}
