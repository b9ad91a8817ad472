// The right-click menu of a grid row (or of several selected rows). It floats above everything,
// dialogs included, and closes on a press outside it, a window resize, the window losing focus,
// or Escape. The keyboard moves through its items; closing gives the focus back.

import { useEffect, useRef } from "preact/hooks";
import { menuPosition, type MenuItem } from "./menu";

export interface ContextMenuProps<A extends string> {
  items: readonly MenuItem<A>[];
  /** Window position of the right-click. */
  x: number;
  y: number;
  onClose: () => void;
  /** An item was chosen; the menu has already asked to close. */
  onAction: (action: A) => void;
}

export function ContextMenu<A extends string>({
  items,
  x,
  y,
  onClose,
  onAction,
}: ContextMenuProps<A>) {
  const ref = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const menu = ref.current;
    menu?.querySelector<HTMLElement>("[role='menuitem']")?.focus();
    return () => {
      // Back to where the menu was opened from, unless something else took the focus since (the
      // menu's items are still in the document here, about to go).
      const now = document.activeElement;
      if (now && now !== document.body && !menu?.contains(now)) return;
      if (before?.isConnected) before.focus();
    };
  }, []);
  const onMenuKey = (e: KeyboardEvent) => {
    const buttons = [...(ref.current?.querySelectorAll<HTMLElement>("[role='menuitem']") ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLElement);
    let to = -1;
    if (e.key === "ArrowDown") to = (at + 1) % buttons.length;
    else if (e.key === "ArrowUp") to = (at - 1 + buttons.length) % buttons.length;
    else if (e.key === "Home") to = 0;
    else if (e.key === "End") to = buttons.length - 1;
    else if (e.key === "Tab") e.preventDefault();
    if (to < 0) return;
    e.preventDefault();
    buttons[to]?.focus();
  };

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
    <div
      class="ctxmenu"
      role="menu"
      ref={ref}
      style={{ left: `${left}px`, top: `${top}px` }}
      onKeyDown={onMenuKey}
    >
      {items.map((item) => (
        <button
          type="button"
          role="menuitem"
          tabIndex={-1}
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
