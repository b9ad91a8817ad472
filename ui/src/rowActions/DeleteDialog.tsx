// Confirmation before one file goes to the trash.

import { Modal } from "../modal";
import "./dialogs.css";

export interface DeleteDialogProps {
  fileName: string;
  onClose: () => void;
  onConfirm: () => void;
}

export function DeleteDialog({ fileName, onClose, onConfirm }: DeleteDialogProps) {
  return (
    <Modal
      title="Delete file"
      narrow
      onClose={onClose}
      foot={
        <>
          <button type="button" class="btn ghost" onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="btn danger" onClick={onConfirm}>
            Delete
          </button>
        </>
      }
    >
      <p class="modal-text">
        Send <b>{fileName}</b> to the Recycle Bin? You can restore it from there.
      </p>
    </Modal>
  );
}
