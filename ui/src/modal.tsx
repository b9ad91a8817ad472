// The layout every dialog shares: a darkened backdrop, a head with title and close button, a
// body, and a foot with the buttons at the right.

import type { ComponentChildren } from "preact";

export interface ModalProps {
  title: string;
  /** 420 px wide instead of 560. */
  narrow?: boolean;
  onClose: () => void;
  children: ComponentChildren;
  foot: ComponentChildren;
}

export function Modal({ title, narrow, onClose, children, foot }: ModalProps) {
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
        onMouseDown={(e) => e.stopPropagation()}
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
