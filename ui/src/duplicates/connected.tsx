// The duplicates view and its delete confirmation bound to the main view's state.

import { sizeUnits } from "../format";
import { pickFolder } from "../dialog_folder";
import { errorText } from "../errors";
import type { AppStore } from "../store";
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
      reference={s.referenceFolder}
      onReference={(folder) => void chooseReference(store, folder)}
      stayed={s.stayedCopies}
      onAskDelete={(plan) => store.openDuplicateDelete(plan)}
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
      plan={pending}
      reference={s.referenceFolder}
      units={sizeUnits(s.settings)}
      onClose={() => store.closeDuplicateDelete()}
      onConfirm={() => {
        store.closeDuplicateDelete();
        void trashDuplicates(pending.deletions, store);
      }}
    />
  );
}

/** A new reference folder: "" for none, null to ask for one with the folder picker. */
async function chooseReference(store: AppStore, folder: string | null): Promise<void> {
  try {
    const chosen = folder ?? (await pickFolder(store, "Choose the reference folder"));
    if (chosen !== null) store.update({ referenceFolder: chosen });
  } catch (e) {
    store.setErrorText(errorText(e));
  }
}
