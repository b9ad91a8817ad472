// Confirmation before the redundant copies go to the trash, and the run that sends them.

import { formatSize, type SizeUnits } from "../format";
import { CancelAndAct, Modal } from "../modal";
import { words } from "../platform_words";
import type { MediaRecord } from "../record";
import { trashEach, trashFailureText } from "./trash";

export interface DuplicateDeleteDialogProps {
  paths: readonly string[];
  bytes: number;
  /** How the freed size is written. */
  units: SizeUnits;
  onClose: () => void;
  onConfirm: () => void;
}

export function DuplicateDeleteDialog({
  paths,
  bytes,
  units,
  onClose,
  onConfirm,
}: DuplicateDeleteDialogProps) {
  const n = paths.length;
  return (
    <Modal
      title={words().trashDuplicatesTitle}
      narrow
      onClose={onClose}
      foot={
        <CancelAndAct label={words().trashButton(n)} danger onCancel={onClose} onAct={onConfirm} />
      }
    >
      <p class="modal-text">
        Send <b>{n}</b> redundant {n === 1 ? "copy" : "copies"} to the {words().trash}, reclaiming{" "}
        <b>{formatSize(bytes, units)}</b>? The copy you marked "keep" in each set stays. You can
        restore anything from the {words().trash}.
      </p>
    </Modal>
  );
}

/** What the trash run needs from the main view. */
export interface DuplicateTrashHost {
  readonly state: { readonly results: readonly MediaRecord[] };
  /** Removes these records and clears the selection. */
  removeRecords(indices: Iterable<number>): void;
  select(index: number | null): void;
  setErrorText(text: string): void;
}

/**
 * Sends the paths to the trash one at a time (the dialog is already closed), then drops the
 * records that went, clears the selection and reports how many could not go.
 */
export async function trashDuplicates(paths: readonly string[], host: DuplicateTrashHost) {
  const { trashed, failed } = await trashEach(paths);
  // Indices are taken after the run, from the results as they are now.
  const gone: number[] = [];
  host.state.results.forEach((r, i) => {
    if (trashed.has(r.path)) gone.push(i);
  });
  host.removeRecords(gone);
  host.select(null);
  const text = trashFailureText(failed);
  if (text) host.setErrorText(text);
}
