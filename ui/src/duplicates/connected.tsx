// The duplicates view and its delete confirmation bound to the main view's state.

import { sizeUnits } from "../format";
import { useStore } from "../use_store";
import { DuplicateDeleteDialog, trashDuplicates } from "./DuplicateDeleteDialog";
import { DuplicatesView } from "./DuplicatesView";

/** The duplicates view in the content area. */
export function DuplicatesPane() {
  const [store, s] = useStore();
  return (
    <DuplicatesView
      sets={s.duplicateSets}
      results={s.results}
      units={sizeUnits(s.settings)}
      onBack={() => store.setView("all")}
      keepRule={s.settings.keepRule}
      onKeepRule={(keepRule) => store.setSettings({ keepRule })}
      stayed={s.stayedCopies}
      onAskDelete={(deletions, bytes) => store.openDuplicateDelete(deletions, bytes)}
      onError={(text) => store.setErrorText(text)}
    />
  );
}

/** The confirmation dialog while a duplicate delete is pending. */
export function DuplicateDeleteLayer() {
  const [store, s] = useStore();
  const pending = s.pendingDuplicateDelete;
  if (!pending) return null;
  return (
    <DuplicateDeleteDialog
      count={pending.deletions.length}
      bytes={pending.bytes}
      units={sizeUnits(s.settings)}
      onClose={() => store.closeDuplicateDelete()}
      onConfirm={() => {
        store.closeDuplicateDelete();
        void trashDuplicates(pending.deletions, store);
      }}
    />
  );
}
