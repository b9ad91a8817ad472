// For the keyboard and screen readers: one polite live region that says what changed, fed from
// the changes of state (a scan ending, files removed, a filter's count, the update check's
// answer) so no flow has to remember to speak; and the focus kept off the page itself.

import { useEffect, useRef, useState } from "preact/hooks";
import type { AppState, AppStore } from "./store";
import { useStore } from "./use_store";

const files = (n: number) => `${n} file(s)`;

/** What to say about the change from `prev` to `next`; "" when nothing needs saying. */
export function announcement(prev: AppState, next: AppState, store: AppStore): string {
  if (prev.scanning && !next.scanning) {
    if (next.errorText !== "") return "";
    const total = files(next.results.length);
    return next.scanOutcome !== "" ? `${next.scanOutcome} ${total}.` : `Scan finished: ${total}.`;
  }
  if (
    !prev.scanning &&
    !next.scanning &&
    next.results !== prev.results &&
    next.results.length < prev.results.length
  )
    return `${files(prev.results.length - next.results.length)} removed from the list.`;
  const undone = next.trashNote?.outcome ?? "";
  if (undone !== "" && undone !== (prev.trashNote?.outcome ?? "")) return undone;
  if (next.filter !== prev.filter || next.warningsOnly !== prev.warningsOnly) {
    if (next.results.length === 0) return "";
    return next.filter.trim() === "" && !next.warningsOnly
      ? `Showing all ${files(next.results.length)}.`
      : `${store.shownOrder().length} of ${files(next.results.length)} shown.`;
  }
  if (next.update && next.update !== prev.update)
    return `Version ${next.update.version} is available.`;
  if (next.checkState !== prev.checkState) {
    if (next.checkState === "current") return "You're on the latest version.";
    if (next.checkState === "error") return "Couldn't check right now. Try again later.";
  }
  return "";
}

export function Announcer() {
  const [store, s] = useStore();
  const [text, setText] = useState("");
  const prev = useRef(s);
  useEffect(() => {
    const said = announcement(prev.current, s, store);
    prev.current = s;
    if (said !== "") setText(said);
  }, [s, store]);
  return (
    <div class="sr-only" role="status" aria-live="polite" aria-atomic="true">
      {text}
    </div>
  );
}

/**
 * Keeps the keyboard focus from falling to the page itself when the element that had it goes
 * away or is disabled: it moves to the open dialog, else to the grid, else to the toolbar.
 */
export function useFocusNeverLost(): void {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const check = () => {
      const now = document.activeElement;
      if (!now || now === document.body) focusHome();
    };
    const onFocusOut = () => {
      clearTimeout(timer);
      timer = setTimeout(check, 0);
    };
    // An element taken away does not always say so with a focusout: the next key finds the
    // focus on the page. It goes back where it belongs and the key follows it there.
    const onKey = (e: KeyboardEvent) => {
      if (e.target !== document.body || e.key === "Tab") return;
      check();
      const now = document.activeElement;
      if (!now || now === document.body) return;
      e.preventDefault();
      e.stopPropagation();
      now.dispatchEvent(new KeyboardEvent("keydown", e));
    };
    document.addEventListener("focusout", onFocusOut);
    document.addEventListener("keydown", onKey, true);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("focusout", onFocusOut);
      document.removeEventListener("keydown", onKey, true);
    };
  }, []);
}

/**
 * Puts the focus where the keyboard works from when what had it is gone: the open dialog, else
 * the grid, else the toolbar.
 */
export function focusHome(): void {
  const dialog = [...document.querySelectorAll<HTMLElement>("[aria-modal='true']")].pop();
  const target =
    (dialog &&
      dialog.querySelector<HTMLElement>(
        "button:not([disabled]), input:not([disabled]), select:not([disabled])",
      )) ??
    document.querySelector<HTMLElement>("[role='grid']") ??
    document.querySelector<HTMLElement>(".toolbar button:not([disabled])");
  target?.focus();
}
