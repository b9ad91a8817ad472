// The right-click menu of a grid row. It floats above everything, dialogs included, and closes on a
// press outside it, a window resize, the window losing focus, or Escape.

import { useEffect, useRef } from "preact/hooks";
import type { MediaRecord } from "../record";
import { menuItems, menuPosition, type RowAction } from "./menu";

export interface ContextMenuProps {
  record: MediaRecord;
  /** Window position of the right-click. */
  x: number;
  y: number;
  onClose: () => void;
  /** An item was chosen; the menu has already asked to close. */
  onAction: (action: RowAction) => void;
}

export function ContextMenu({ record, x, y, onClose, onAction }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) close.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close.current();
    };
    const onGone = () => close.current();
    // Capture phase: a press on a dialog's backdrop or a row still closes the menu first.
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("resize", onGone);
    window.addEventListener("blur", onGone);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("resize", onGone);
      window.removeEventListener("blur", onGone);
    };
  }, []);

  const { left, top } = menuPosition(x, y, window.innerWidth, window.innerHeight);
  return (
    <div class="ctxmenu" role="menu" ref={ref} style={{ left: `${left}px`, top: `${top}px` }}>
      {menuItems(record).map((item) => (
        <button
          type="button"
          role="menuitem"
          key={item.action}
          class={"ctxitem" + (item.sep ? " sep" : "") + (item.danger ? " danger" : "")}
          onClick={() => {
            onClose();
            onAction(item.action);
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
