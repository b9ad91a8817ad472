// Start-up: settings before the first showing, then version, title, default extensions, event
// subscriptions, theme and the first save.

import { invoke, shell } from "./bridge";
import { scrollbarWidth } from "./grid";
import { warmGridMeasure } from "./use_auto_fit";
import { subscribeJobEvents } from "./flows";
import { parseSettings, type UiSettings } from "./settings";
import { applyTheme, type AppStore } from "./store";
import { runQuietUpdateCheck } from "./update/connected";

/** Reads the stored settings; any failure gives the defaults. */
export async function loadSettings(
  newId: () => string = () => crypto.randomUUID(),
): Promise<UiSettings> {
  let text: string | null = null;
  try {
    text = await invoke("load_settings");
  } catch {
    // no usable settings: defaults
  }
  return parseSettings(typeof text === "string" ? text : null, newId);
}

/** Runs right after the first showing; the returned function ends the subscriptions. */
export function afterFirstShow(store: AppStore): () => void {
  shell
    .version()
    .then((version) => {
      if (typeof version !== "string") return;
      store.update({ version });
      shell.setTitle(`Kestrova v${version}`).catch(() => undefined);
      runQuietUpdateCheck(store);
    })
    .catch(() => undefined);
  invoke("media_extensions")
    .then((list) => {
      if (Array.isArray(list)) store.update({ defaultExtensions: list });
    })
    .catch(() => undefined);
  const unsubscribe = subscribeJobEvents(store);
  applyTheme(store.state.settings.theme);
  scrollbarWidth(); // measured now, while the page is small
  // After the first paint: the grid's fonts, ready for the first results.
  setTimeout(warmGridMeasure, 0);
  store.saveSettings();
  return unsubscribe;
}
