// The row context menu's items and where it opens.

import { words } from "../platform_words";
import type { MediaRecord } from "../record";

export type RowAction =
  "open" | "reveal" | "copyPath" | "copyDetails" | "copyCrc" | "rename" | "trash";

/** What the menu offers for several selected rows at once. */
export type ManyAction = "copyPaths" | "exportCsv" | "exportJson" | "trashMany";

export interface MenuItem<A extends string = RowAction> {
  action: A;
  label: string;
  /** A separator line above the item. */
  sep?: boolean;
  danger?: boolean;
}

const k_items: readonly MenuItem[] = [
  { action: "open", label: "Open" },
  { action: "reveal", label: "" },
  { action: "copyPath", label: "Copy path" },
  { action: "copyDetails", label: "Copy details" },
  { action: "copyCrc", label: "Copy CRC32" },
  { action: "rename", label: "Rename...", sep: true },
  { action: "trash", label: "", danger: true },
];

/** The items for a record: "Copy CRC32" only when it holds any CRC text (the failure marker too). */
export function menuItems(record: MediaRecord): MenuItem[] {
  const hasCrc = typeof record.crc === "string" && record.crc !== "";
  // The file manager and the trash go by the platform's names.
  const label = (i: MenuItem) =>
    i.action === "reveal" ? words().reveal : i.action === "trash" ? words().trashItem : i.label;
  return k_items
    .filter((i) => i.action !== "copyCrc" || hasCrc)
    .map((i) => ({ ...i, label: label(i) }));
}

/** The items for `n` selected rows. */
export function manyMenuItems(n: number): MenuItem<ManyAction>[] {
  return [
    { action: "copyPaths", label: "Copy paths" },
    { action: "exportCsv", label: "Export selected as CSV…", sep: true },
    { action: "exportJson", label: "Export selected as JSON…" },
    { action: "trashMany", label: words().trashMany(n), sep: true, danger: true },
  ];
}

/** Room the menu keeps from the window's right and bottom edges. */
export const k_menu_room = { width: 210, height: 230 } as const;

/** Top-left corner for a menu opened at (x, y) in a window of the given inner size. */
export function menuPosition(
  x: number,
  y: number,
  innerWidth: number,
  innerHeight: number,
): { left: number; top: number } {
  return {
    left: Math.min(x, innerWidth - k_menu_room.width),
    top: Math.min(y, innerHeight - k_menu_room.height),
  };
}
