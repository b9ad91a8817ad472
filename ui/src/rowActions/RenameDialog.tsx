// Renaming one file: the field holds the name being edited; the host's refusal shows under it until
// the next edit.

import { useEffect, useRef } from "preact/hooks";
import { CancelAndAct, Modal } from "../modal";

export interface RenameDialogProps {
  name: string;
  /** The host's refusal, "" for none. */
  error: string;
  /** Every edit: the new text (the error is cleared by the caller). */
  onEdit: (name: string) => void;
  /** Enter or "Rename". */
  onSubmit: () => void;
  onClose: () => void;
}

/** How much of a file name is its stem: all before the last dot, or all of a dot-file's name. */
export function stemLength(name: string): number {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? dot : name.length;
}

export function RenameDialog({ name, error, onEdit, onSubmit, onClose }: RenameDialogProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const field = input.current;
    if (!field) return;
    field.focus();
    // The name without its extension is what is usually retyped.
    field.setSelectionRange(0, stemLength(field.value));
  }, []);
  return (
    <Modal
      title="Rename file"
      narrow
      onClose={onClose}
      foot={<CancelAndAct label="Rename" onCancel={onClose} onAct={onSubmit} />}
    >
      <input
        ref={input}
        class="renameinput"
        type="text"
        aria-label="New name"
        spellcheck={false}
        value={name}
        onInput={(e) => onEdit(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            onSubmit();
          } else if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          }
        }}
      />
      {error !== "" && (
        <div class="modal-err" role="alert">
          {error}
        </div>
      )}
    </Modal>
  );
}
