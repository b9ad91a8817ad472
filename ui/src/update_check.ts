// The update check's entry points. The check itself (manifest fetch and version compare) lands
// here; until then the quiet check at start leaves everything as it is.

import type { AppStore } from "./store";

/** The quiet check run once the version is known; it never shows an error. */
export function runQuietUpdateCheck(_store: AppStore): void {}
