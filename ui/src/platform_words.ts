// The words that name the desktop's own places: the file manager and the trash. The shell says
// which platform it runs on; until it has (and in a shell that cannot say), the Windows words.

import { invoke } from "./bridge";

export interface PlatformWords {
  /** The action that shows a file in the file manager. */
  reveal: string;
  /** The trash, as a sentence names it: "Send clip.mkv to the {trash}?". */
  trash: string;
  /** The context menu's item that sends a file there. */
  trashItem: string;
  /** The dialog title before redundant copies go there. */
  trashDuplicatesTitle: string;
  /** The dialog's button that sends `n` copies there. */
  trashButton: (n: number) => string;
  /** The short name after the arrow of "Delete n redundant copies → …". */
  trashShort: string;
}

export const k_windows_words: PlatformWords = {
  reveal: "Show in Explorer",
  trash: "Recycle Bin",
  trashItem: "Delete to Recycle Bin",
  trashDuplicatesTitle: "Move duplicates to Recycle Bin?",
  trashButton: (n) => `Delete ${n} to Recycle Bin`,
  trashShort: "Recycle Bin",
};

export const k_linux_words: PlatformWords = {
  reveal: "Show in folder",
  trash: "Trash",
  trashItem: "Move to Trash",
  trashDuplicatesTitle: "Move duplicates to Trash?",
  trashButton: (n) => `Move ${n} to Trash`,
  trashShort: "Trash",
};

let s_words: PlatformWords = k_windows_words;

/** The words of the platform the shell runs on. */
export function words(): PlatformWords {
  return s_words;
}

/** Chooses the words by platform name ("linux", "windows"); an unknown name keeps Windows'. */
export function useWordsOf(platform: unknown): void {
  s_words = platform === "linux" ? k_linux_words : k_windows_words;
}

/** Asks the shell for its platform; read before the first showing, so no text changes later. */
export async function loadPlatformWords(): Promise<void> {
  try {
    useWordsOf(await invoke("shell:platform"));
  } catch {
    useWordsOf("");
  }
}
