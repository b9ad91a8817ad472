// The double-click on a grid row: what it does follows the `doubleClick` setting.

import { invoke } from "../bridge";
import { errorText } from "../errors";
import type { AppStore } from "../store";

/** A double-click on a row (already selected by its first click). */
export async function openByDoubleClick(store: AppStore, index: number): Promise<void> {
  const rec = store.state.results[index];
  if (!rec) return;
  const action = store.state.settings.doubleClick;
  try {
    if (action === "play") await invoke("open_file", { path: rec.path });
    else if (action === "reveal") await invoke("reveal_file", { path: rec.path });
    else store.select(index);
  } catch (e) {
    store.setErrorText(errorText(e));
  }
}
