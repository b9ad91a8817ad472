// After a move to the trash: the summary of what went ("Moved 5 files (288.89 KB) to the Trash.")
// with Undo, which puts each file back from the trash where it was and brings its row back.

import { useEffect } from "preact/hooks";
import { invoke } from "./bridge";
import { stayedLines } from "./duplicates/trash";
import { errorText } from "./errors";
import { formatSize, type SizeUnits } from "./format";
import { words } from "./platform_words";
import type { AppStore, TrashNote } from "./store";
import { useStore } from "./use_store";

const files = (n: number) => `${n} ${n === 1 ? "file" : "files"}`;

/** "Moved 5 files (288.89 KB) to the Trash." */
export function trashedText(note: TrashNote, units: SizeUnits): string {
  return `Moved ${files(note.records.length)} (${formatSize(note.bytes, units)}) to the ${words().trash}.`;
}

/**
 * Puts the noted files back one at a time, in the order they went; the rows of those that came
 * back return to the list, and each that stayed is named with the host's reason.
 */
export async function undoTrash(store: AppStore): Promise<void> {
  const note = store.state.trashNote;
  if (!note || note.undoing || note.outcome !== "") return;
  store.update({ trashNote: { ...note, undoing: true } });
  const back: typeof note.records = [];
  const stayed: { path: string; reason: string }[] = [];
  for (const r of note.records) {
    try {
      await invoke("restore_from_trash", { path: r.path });
      back.push(r);
    } catch (e) {
      stayed.push({ path: r.path, reason: errorText(e) });
    }
  }
  store.appendResults(back);
  const n = note.records.length;
  const outcome =
    stayed.length === 0
      ? `Put back ${files(n)}.`
      : back.length === 0
        ? `Nothing was put back.`
        : `Put back ${back.length} of ${files(n)}.`;
  store.update({
    trashNote: { ...note, undoing: false, outcome, stayed: stayedLines(stayed) },
  });
}

/** Whether a key press is meant for a text field rather than the window. */
function inTextField(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLElement &&
    (target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName))
  );
}

/** The summary line of the last move to the trash, with Undo (Ctrl+Z) and a close button. */
export function TrashNoteBar({ units }: { units: SizeUnits }) {
  const [store, s] = useStore();
  const note = s.trashNote;
  const canUndo = !!note && note.outcome === "" && !note.undoing;
  useEffect(() => {
    if (!canUndo) return;
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey || e.altKey || e.shiftKey || e.key.toLowerCase() !== "z") return;
      if (inTextField(e.target) || document.querySelector("[aria-modal='true']")) return;
      e.preventDefault();
      void undoTrash(store);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [canUndo, store]);
  if (!note) return null;
  return (
    <div class="trashnote" role="status" aria-label="Moved to the trash">
      <span class="trashtext">{note.outcome !== "" ? note.outcome : trashedText(note, units)}</span>
      {note.outcome === "" && (
        <button
          type="button"
          class="btn ghost sm"
          disabled={note.undoing}
          title="Put the files back where they were (Ctrl+Z)"
          onClick={() => void undoTrash(store)}
        >
          Undo
        </button>
      )}
      <button
        type="button"
        class="x"
        aria-label="Dismiss the summary"
        onClick={() => store.update({ trashNote: null })}
      >
        ×
      </button>
      {note.stayed.length > 0 && (
        <ul class="trashstayed">
          {note.stayed.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
