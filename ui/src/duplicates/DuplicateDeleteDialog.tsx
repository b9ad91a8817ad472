// Confirmation before the redundant copies go to the trash, and the run that sends them.

import { formatSize, type SizeUnits } from "../format";
import { CancelAndAct, Modal } from "../modal";
import { words } from "../platform_words";
import type { MediaRecord } from "../record";
import { beginRun } from "../runs";
import type { CrcProgress } from "../store";
import type { DuplicateDeletion } from "./sets";
import { trashEach, type StayedCopy, type TrashOutcome } from "./trash";

export interface DuplicateDeleteDialogProps {
  /** How many copies would go. */
  count: number;
  bytes: number;
  /** How the freed size is written. */
  units: SizeUnits;
  onClose: () => void;
  onConfirm: () => void;
}

export function DuplicateDeleteDialog({
  count: n,
  bytes,
  units,
  onClose,
  onConfirm,
}: DuplicateDeleteDialogProps) {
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
        restore anything from the {words().trash}. Each copy is checked against the kept one first;
        a copy that no longer matches stays.
      </p>
    </Modal>
  );
}

/** What the trash run needs from the main view. */
export interface DuplicateTrashHost {
  readonly state: {
    readonly results: readonly MediaRecord[];
    readonly settings: { readonly verifyBytes: boolean };
  };
  update(patch: { crcProgress?: CrcProgress | null; stayedCopies?: StayedCopy[] }): void;
  /** Removes these records and clears the selection. */
  removeRecords(indices: Iterable<number>): void;
  select(index: number | null): void;
}

/**
 * Sends the copies to the trash one at a time (the dialog is already closed), each checked by
 * the host first, with the progress in the job bar; then drops the records that went, clears the
 * selection and names each copy that stayed with its reason.
 */
export async function trashDuplicates(
  deletions: readonly DuplicateDeletion[],
  host: DuplicateTrashHost,
) {
  // The bar's "Cancel" aborts this run: the host stops the copy being checked, and the copies
  // not yet reached stay.
  const run = beginRun("trash");
  host.update({ stayedCopies: [], crcProgress: { done: 0, total: 0, file: "", checking: true } });
  let outcome: TrashOutcome;
  try {
    outcome = await trashEach(
      deletions,
      host.state.settings.verifyBytes,
      (done, total) => host.update({ crcProgress: { done, total, file: "", checking: true } }),
      () => run.signal.aborted,
    );
  } finally {
    run.end();
    host.update({ crcProgress: null });
  }
  // Indices are taken after the run, from the results as they are now.
  const gone: number[] = [];
  host.state.results.forEach((r, i) => {
    if (outcome.trashed.has(r.path)) gone.push(i);
  });
  host.removeRecords(gone);
  host.select(null);
  host.update({ stayedCopies: outcome.stayed });
}
