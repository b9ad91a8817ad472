// The long host jobs the page starts, each run with an AbortController of its own: the bar's
// "Cancel" aborts the run now going, and the abort sends that job's cancel command. A run that
// ended is out of reach, so a late click never reaches the run after it.

import { invoke } from "./bridge";

/** The kinds of run, each with the host command that stops its job. */
const k_cancelCommands = {
  scan: "cancel_scan",
  hashing: "cancel_crc",
  trash: "cancel_trash_duplicate",
} as const;

export type RunKind = keyof typeof k_cancelCommands;

/** One run: `signal.aborted` tells whether Cancel stopped it; `end()` when it is over. */
export interface Run {
  readonly signal: AbortSignal;
  end(): void;
}

const s_current = new Map<RunKind, AbortController>();

/** Begins a run of this kind; it becomes the one that Cancel reaches until it ends. */
export function beginRun(kind: RunKind): Run {
  const controller = new AbortController();
  controller.signal.addEventListener(
    "abort",
    () => void invoke(k_cancelCommands[kind]).catch(() => undefined),
    { once: true },
  );
  s_current.set(kind, controller);
  return {
    signal: controller.signal,
    end() {
      if (s_current.get(kind) === controller) s_current.delete(kind);
    },
  };
}

/** Aborts the run of this kind now going, if there is one. */
export function cancelRun(kind: RunKind): void {
  s_current.get(kind)?.abort();
}
