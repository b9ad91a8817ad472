// One confirmation before several files go to the trash: the count and the first few names.

import { CancelAndAct, Modal } from "../modal";
import { words } from "../platform_words";

/** How many names the dialog lists before "and {n} more". */
export const k_named_files = 5;

export interface TrashManyDialogProps {
  fileNames: readonly string[];
  onClose: () => void;
  onConfirm: () => void;
}

export function TrashManyDialog({ fileNames, onClose, onConfirm }: TrashManyDialogProps) {
  const n = fileNames.length;
  const rest = n - k_named_files;
  return (
    <Modal
      title={`${words().trashMany(n)}?`}
      narrow
      onClose={onClose}
      foot={
        <CancelAndAct label={words().trashMany(n)} danger onCancel={onClose} onAct={onConfirm} />
      }
    >
      <p class="modal-text">
        Move these <b>{n}</b> files to the {words().trash}? You can restore them from there.
      </p>
      <ul class="trash-names">
        {fileNames.slice(0, k_named_files).map((name, i) => (
          <li key={i}>{name}</li>
        ))}
        {rest > 0 && <li class="more">{`and ${rest} more`}</li>}
      </ul>
    </Modal>
  );
}
