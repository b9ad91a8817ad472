// The layout every dialog shares: a darkened backdrop, a head with title and close button, a
// body, and a foot with the buttons at the right. While open, a dialog keeps the keyboard: Tab
// cycles inside it, Escape closes it, and the focus goes back where it was when it closes.

import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";

const k_focusable =
  "button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], [tabindex]:not([tabindex='-1'])";

/** The elements Tab reaches inside `root`, in order. */
function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(k_focusable)];
}

/**
 * Moves the focus into the dialog (unless its content already took it) and gives it back to the
 * element that had it when the dialog closes.
 */
function useFocusTrap(ref: { current: HTMLElement | null }) {
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const root = ref.current;
    if (root && !root.contains(document.activeElement)) {
      // The first button of the foot: for a question, the harmless answer ("Cancel").
      const first = root.querySelector<HTMLElement>(".modal-foot button") ?? focusables(root)[0];
      first?.focus();
    }
    return () => {
      // The dialog's elements are still in the document here, about to go.
      const now = document.activeElement;
      if (now && now !== document.body && !root?.contains(now)) return;
      if (before?.isConnected && before !== document.body) before.focus();
      else document.querySelector<HTMLElement>("[role='grid']")?.focus();
    };
  }, []);
}

export interface ModalProps {
  title: string;
  /** 420 px wide instead of 560. */
  narrow?: boolean;
  onClose: () => void;
  children: ComponentChildren;
  foot: ComponentChildren;
}

export function Modal({ title, narrow, onClose, children, foot }: ModalProps) {
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    } else if (e.key === "Tab" && dialog.current) {
      const items = focusables(dialog.current);
      if (items.length === 0) return;
      const at = items.indexOf(document.activeElement as HTMLElement);
      const to = e.shiftKey
        ? at <= 0
          ? items.length - 1
          : at - 1
        : at < 0 || at === items.length - 1
          ? 0
          : at + 1;
      e.preventDefault();
      items[to]!.focus();
    }
  };
  return (
    <div
      class="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        class={narrow ? "modal narrow" : "modal"}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        ref={dialog}
        onMouseDown={(e) => e.stopPropagation()}
        onKeyDown={onKeyDown}
      >
        <div class="modal-head">
          <h2>{title}</h2>
          <button type="button" class="x" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div class="modal-body">{children}</div>
        <div class="modal-foot">{foot}</div>
      </div>
    </div>
  );
}

export interface CancelAndActProps {
  /** The action button's text. */
  label: string;
  /** Drawn in the danger colour: the action deletes something. */
  danger?: boolean;
  onCancel: () => void;
  onAct: () => void;
}

/** The usual foot: "Cancel", then the dialog's own action. */
export function CancelAndAct({ label, danger, onCancel, onAct }: CancelAndActProps) {
  return (
    <>
      <button type="button" class="btn ghost" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" class={danger ? "btn danger" : "btn"} onClick={onAct}>
        {label}
      </button>
    </>
  );
}
