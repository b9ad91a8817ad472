// Confirmation before the redundant copies go to the trash, and the run that sends them.

import { formatSize, type SizeUnits } from "../format";
import { CancelAndAct, Modal } from "../modal";
import { words } from "../platform_words";
import type { MediaRecord } from "../record";
import { beginRun } from "../runs";
import type { CrcProgress } from "../store";
import type { DuplicateDeletion, DuplicatePlan } from "./sets";
import { freedBytes, trashEach, type StayedCopy, type TrashOutcome } from "./trash";

export interface DuplicateDeleteDialogProps {
  /** The plan: what would go and what it frees. */
  plan: DuplicatePlan;
  /** The folder whose files stay; "" for none. */
  reference?: string;
  /** How the freed size is written. */
  units: SizeUnits;
  onClose: () => void;
  onConfirm: () => void;
}

/** How many paths the dry run names before "and {n} more". */
export const k_named_copies = 5;

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The dry run: what would move and what it frees, before anything moves. */
export function DuplicateDeleteDialog({
  plan,
  reference = "",
  units,
  onClose,
  onConfirm,
}: DuplicateDeleteDialogProps) {
  const n = plan.files;
  const names = plan.deletions.map((d) => d.path);
  const rest = names.length - k_named_copies;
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
        Move <b>{n}</b> redundant {n === 1 ? "copy" : "copies"} from{" "}
        <b>{plural(plan.touched, "set", "sets")}</b> to the {words().trash}, freeing{" "}
        <b>{formatSize(plan.bytes, units)}</b>?
        {plan.skipped > 0 && ` ${plural(plan.skipped, "set stays", "sets stay")} as it is.`}
        {reference !== "" && ` Files in ${reference} stay.`} Each copy is checked against a kept one
        first; a copy that no longer matches stays. You can put them back with Undo.
      </p>
      <ul class="trash-names">
        {names.slice(0, k_named_copies).map((name, i) => (
          <li key={i}>{name}</li>
        ))}
        {rest > 0 && <li class="more">{`and ${rest} more`}</li>}
      </ul>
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
  /** Notes what went to the trash, for the summary with Undo. */
  noteTrashed?(records: MediaRecord[], bytes: number): void;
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
  const went = gone.map((i) => host.state.results[i]!);
  host.removeRecords(gone);
  host.select(null);
  host.update({ stayedCopies: outcome.stayed });
  host.noteTrashed?.(went, freedBytes(deletions, outcome.trashed));
}
