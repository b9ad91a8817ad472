// The Options dialog bound to the main view's state.

import { runAskedUpdateCheck } from "../update/connected";
import { useStore } from "../use_store";
import { OptionsDialog } from "./OptionsDialog";

export function OptionsLayer() {
  const [store, s] = useStore();
  if (!s.optionsOpen) return null;
  return (
    <OptionsDialog
      settings={s.settings}
      onSettings={(patch) => store.setSettings(patch)}
      defaultExtensions={s.defaultExtensions}
      version={s.version}
      update={s.update}
      checkState={s.checkState}
      onCheckUpdates={() => runAskedUpdateCheck(store)}
      onResetLayout={() => {
        store.resetLayout();
        store.closeOptions();
      }}
      onClose={() => store.closeOptions()}
    />
  );
}
