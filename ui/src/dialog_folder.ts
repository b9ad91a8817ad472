// The file dialogs open where the last one went: the folder is a setting, so it outlives the
// window.

import { shell, type FileFilter } from "./bridge";
import { folderOf } from "./columns";
import type { AppStore } from "./store";

function startFolder(store: AppStore): { folder?: string } {
  const folder = store.state.settings.lastFolder;
  return folder ? { folder } : {};
}

function remember(store: AppStore, folder: string): void {
  if (folder && folder !== store.state.settings.lastFolder)
    store.setSettings({ lastFolder: folder });
}

/**
 * The folder picker; a chosen folder is remembered by its parent, so the next picker shows it
 * among its neighbours. Null when cancelled.
 */
export async function pickFolder(store: AppStore, title: string): Promise<string | null> {
  const path = await shell.openDialog({ directory: true, title, ...startFolder(store) });
  if (typeof path !== "string" || path === "") return null;
  remember(store, folderOf(path) || path);
  return path;
}

/** The save-file picker; the chosen file's folder is remembered. Null when cancelled. */
export async function pickSaveFile(
  store: AppStore,
  opts: { title: string; defaultName: string; filters: FileFilter[] },
): Promise<string | null> {
  const path = await shell.saveDialog({ ...opts, ...startFolder(store) });
  if (typeof path !== "string" || path === "") return null;
  remember(store, folderOf(path));
  return path;
}
