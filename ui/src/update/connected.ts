// The update check bound to the main view's state.

import type { AppStore } from "../store";
import { runUpdateCheck } from "./check";

/** The check run once the version is known: it never shows "checking" or an error. */
export function runQuietUpdateCheck(store: AppStore): void {
  void runUpdateCheck(false, store.state.version, (patch) => store.update(patch));
}

/** "Check for updates" in the options. */
export function runAskedUpdateCheck(store: AppStore): void {
  void runUpdateCheck(true, store.state.version, (patch) => store.update(patch));
}
