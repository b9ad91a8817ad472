// The words that name the desktop's own places: the file manager and the trash. The shell says
// which platform it runs on; until it has (and in a shell that cannot say), the Windows words.

import { invoke } from "./bridge";

export interface PlatformWords {
  /** The action that shows a file in the file manager. */
  reveal: string;
  /** The trash, as a sentence names it: "Move clip.mkv to the {trash}?". */
  trash: string;
  /** The action that sends a file there: the menu item, the dialog's title and button. */
  trashItem: string;
  /** The dialog title before redundant copies go there. */
  trashDuplicatesTitle: string;
  /** The dialog's button that sends `n` copies there. */
  trashButton: (n: number) => string;
  /** The action on `n` selected files. */
  trashMany: (n: number) => string;
  /** The duplicates view's button for `n` redundant copies. */
  trashCopies: (n: number) => string;
}

export const k_windows_words: PlatformWords = {
  reveal: "Show in Explorer",
  trash: "Recycle Bin",
  trashItem: "Delete to Recycle Bin",
  trashDuplicatesTitle: "Move duplicates to Recycle Bin?",
  trashButton: (n) => `Delete ${n} to Recycle Bin`,
  trashMany: (n) => `Delete ${n} files to Recycle Bin`,
  trashCopies: (n) => `Delete ${n} redundant ${n === 1 ? "copy" : "copies"} to Recycle Bin`,
};

export const k_linux_words: PlatformWords = {
  reveal: "Show in folder",
  trash: "Trash",
  trashItem: "Move to Trash",
  trashDuplicatesTitle: "Move duplicates to Trash?",
  trashButton: (n) => `Move ${n} to Trash`,
  trashMany: (n) => `Move ${n} files to Trash`,
  trashCopies: (n) => `Move ${n} redundant ${n === 1 ? "copy" : "copies"} to Trash`,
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
