// Confirmation before one file goes to the trash.

import { CancelAndAct, Modal } from "../modal";
import { words } from "../platform_words";

export interface DeleteDialogProps {
  fileName: string;
  onClose: () => void;
  onConfirm: () => void;
}

export function DeleteDialog({ fileName, onClose, onConfirm }: DeleteDialogProps) {
  return (
    <Modal
      title={words().trashItem}
      narrow
      onClose={onClose}
      foot={<CancelAndAct label={words().trashItem} danger onCancel={onClose} onAct={onConfirm} />}
    >
      <p class="modal-text">
        Move <b>{fileName}</b> to the {words().trash}? You can restore it from there.
      </p>
    </Modal>
  );
}
