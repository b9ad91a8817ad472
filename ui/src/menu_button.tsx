// A toolbar button with a drop-down menu, after the ARIA menu button: the menu takes the focus
// when it opens, Up and Down (Home, End) move between its items, Escape closes it and gives the
// focus back to the button, Tab or a press outside closes it.

import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";

export interface MenuButtonProps {
  /** The button's text. */
  label: string;
  /** The menu's accessible name. */
  menuLabel: string;
  open: boolean;
  disabled?: boolean;
  onToggle: () => void;
  onClose: () => void;
  /** The items: elements with role "menuitem" or "menuitemcheckbox". */
  children: ComponentChildren;
}

const k_items = "[role='menuitem'], [role='menuitemcheckbox']";

function items(menu: HTMLElement | null): HTMLElement[] {
  return menu ? [...menu.querySelectorAll<HTMLElement>(k_items)] : [];
}

export function MenuButton(props: MenuButtonProps) {
  const { label, menuLabel, open, disabled, children } = props;
  const wrap = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  // Which item takes the focus when the menu opens: the last one after Up on the button.
  const openAt = useRef<"first" | "last">("first");

  useEffect(() => {
    if (!open) return;
    const list = items(menu.current);
    (openAt.current === "last" ? list[list.length - 1] : list[0])?.focus();
    openAt.current = "first";
    const outside = (e: MouseEvent) => {
      if (!wrap.current?.contains(e.target as Node)) latest.current.onClose();
    };
    document.addEventListener("mousedown", outside, true);
    return () => {
      document.removeEventListener("mousedown", outside, true);
      // An item chosen or Escape took the menu away with the focus in it: back to the button.
      const now = document.activeElement;
      if (!now || now === document.body) button.current?.focus();
    };
  }, [open]);

  const closeToButton = () => {
    latest.current.onClose();
    button.current?.focus();
  };

  const onMenuKey = (e: KeyboardEvent) => {
    const list = items(menu.current);
    const at = list.indexOf(document.activeElement as HTMLElement);
    let to = -1;
    if (e.key === "ArrowDown") to = at < 0 || at === list.length - 1 ? 0 : at + 1;
    else if (e.key === "ArrowUp") to = at <= 0 ? list.length - 1 : at - 1;
    else if (e.key === "Home") to = 0;
    else if (e.key === "End") to = list.length - 1;
    else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      closeToButton();
      return;
    } else if (e.key === "Tab") {
      // The focus moves on as usual; the menu is left behind closed.
      latest.current.onClose();
      return;
    }
    if (to < 0 || list.length === 0) return;
    e.preventDefault();
    list[to]!.focus();
  };

  return (
    <div class="menuwrap" ref={wrap}>
      <button
        type="button"
        class="btn ghost"
        ref={button}
        disabled={disabled}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => latest.current.onToggle()}
        onKeyDown={(e) => {
          if ((e.key === "ArrowDown" || e.key === "ArrowUp") && !open) {
            e.preventDefault();
            openAt.current = e.key === "ArrowUp" ? "last" : "first";
            latest.current.onToggle();
          } else if (e.key === "Escape" && open) {
            e.preventDefault();
            latest.current.onClose();
          }
        }}
      >
        {label}
      </button>
      {open && (
        <div class="menu" role="menu" aria-label={menuLabel} ref={menu} onKeyDown={onMenuKey}>
          {children}
        </div>
      )}
    </div>
  );
}

export interface MenuCheckItemProps {
  label: string;
  checked: boolean;
  onToggle: () => void;
}

/** A menu item that is ticked or not; Enter, Space or a click toggles it. */
export function MenuCheckItem({ label, checked, onToggle }: MenuCheckItemProps) {
  return (
    <div
      class="menuitem"
      role="menuitemcheckbox"
      aria-checked={checked}
      tabIndex={-1}
      onClick={onToggle}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onToggle();
        }
      }}
    >
      <span class={checked ? "menucheck on" : "menucheck"} aria-hidden="true" />
      {label}
    </div>
  );
}
