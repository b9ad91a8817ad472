// The page's only way to the host: commands answered once, events pushed in order, and the
// shell's window facilities. On the wire every message is a DOM CustomEvent whose detail is a
// JSON string, relayed by the shell's isolated script (see ARCHITECTURE.md).

import type { Commands, FileFilter } from "./commands";
import type { JobProgress, RecordBatch, SlowFile } from "./record";

export type { Commands, FileFilter } from "./commands";

/** Events the host emits, with their payloads. */
export interface Events {
  "scan:counting": null;
  "scan:begin": number;
  "scan:current": string;
  "scan:progress": JobProgress;
  "scan:done": number;
  "scan:records": RecordBatch;
  "crc:begin": number;
  "crc:current": string;
  "crc:progress": JobProgress;
  "crc:done": number;
  "crc:file": SlowFile;
  "verify:file": SlowFile;
  "shell:drop": DropPayload;
}

export interface DropPayload {
  kind: string;
  paths?: string[];
  /** Ctrl was held at the drop: add to the list instead of replacing it. */
  add?: boolean;
}

export type CommandName = keyof Commands;
export type EventName = keyof Events;

/** The transport underneath invoke/listen; the real one speaks the wire protocol, tests mock it. */
export interface Transport {
  call(cmd: string, args: unknown): Promise<unknown>;
  subscribe(event: string, handler: (payload: unknown) => void): () => void;
}

/** Speaks the page <-> shell wire protocol through DOM events on `target`. */
export function createWireTransport(target: Window = window): Transport {
  let nextId = 1;
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: Error) => void }>();
  const handlers = new Map<string, Set<(payload: unknown) => void>>();

  // A large answer comes as an address on our own scheme to fetch it from; while it is
  // being fetched, later replies and events wait, so everything still arrives in order.
  const backlog: (() => Promise<void> | void)[] = [];
  let fetching = false;
  const inOrder = (work: () => Promise<void> | void) => {
    if (fetching) backlog.push(work);
    else run(work);
  };
  const run = (work: () => Promise<void> | void) => {
    const pendingWork = work();
    if (!pendingWork) return;
    fetching = true;
    void pendingWork.finally(() => {
      fetching = false;
      while (!fetching && backlog.length > 0) run(backlog.shift()!);
    });
  };

  target.addEventListener("kestrova:reply", (ev) => {
    const msg = parseDetail(ev);
    if (!msg || typeof msg.id !== "number") return;
    inOrder(() => {
      const entry = pending.get(msg.id as number);
      if (!entry) return;
      pending.delete(msg.id as number);
      if (msg.ok === true && typeof msg.fetch === "string") {
        // Parsed straight from the response's bytes: no text of the whole answer is kept.
        return fetch(msg.fetch)
          .then((r) => (r.ok ? r.json() : Promise.reject(new Error(`HTTP ${r.status}`))))
          .then(
            (value: unknown) => entry.resolve(value ?? null),
            (e: unknown) => entry.reject(e instanceof Error ? e : new Error(String(e))),
          );
      }
      if (msg.ok === true) entry.resolve(msg.value ?? null);
      else entry.reject(new Error(typeof msg.error === "string" ? msg.error : String(msg.error)));
    });
  });

  target.addEventListener("kestrova:event", (ev) => {
    const msg = parseDetail(ev);
    if (!msg || typeof msg.event !== "string") return;
    const dispatch = (payload: unknown) => {
      const set = handlers.get(msg.event as string);
      if (!set) return;
      for (const h of [...set]) {
        try {
          h(payload ?? null);
        } catch (e) {
          // One faulty listener must not starve the others of later events.
          console.error(e);
        }
      }
    };
    inOrder(() => {
      // A long payload is fetched like a long answer; one that cannot be fetched is lost
      // like any undeliverable event (the job's answer still comes).
      if (typeof msg.fetch === "string")
        return fetch(msg.fetch)
          .then((r) => (r.ok ? r.json() : Promise.reject(new Error(`HTTP ${r.status}`))))
          .then(dispatch, (e: unknown) => console.error(e));
      dispatch(msg.payload);
    });
  });

  return {
    call(cmd, args) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        const detail = JSON.stringify({ id, cmd, args: args ?? {} });
        target.dispatchEvent(new CustomEvent("kestrova:call", { detail }));
      });
    },
    subscribe(event, handler) {
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        set.delete(handler);
      };
    },
  };
}

function parseDetail(ev: Event): Record<string, unknown> | null {
  const detail = (ev as CustomEvent).detail;
  if (typeof detail !== "string") return null;
  try {
    const v: unknown = JSON.parse(detail);
    return v && typeof v === "object" ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

let transport: Transport | null = null;

function current(): Transport {
  if (!transport) transport = createWireTransport();
  return transport;
}

/** Replaces the transport (tests install a mock); returns the previous one. */
export function setTransport(t: Transport | null): Transport | null {
  const prev = transport;
  transport = t;
  return prev;
}

/** Calls a host command; resolves with its answer or rejects with an Error carrying the host's text. */
export function invoke<C extends CommandName>(
  cmd: C,
  ...args: Record<string, never> extends Commands[C]["args"]
    ? [Commands[C]["args"]?]
    : [Commands[C]["args"]]
): Promise<Commands[C]["result"]> {
  return current().call(cmd, args[0] ?? {}) as Promise<Commands[C]["result"]>;
}

/** Subscribes to a host event; the returned function ends the subscription. */
export function listen<E extends EventName>(
  event: E,
  handler: (payload: Events[E]) => void,
): () => void {
  return current().subscribe(event, handler as (payload: unknown) => void);
}

/** The shell's window and system facilities. */
export const shell = {
  /** The program's version text. */
  version: () => invoke("shell:version"),
  /** Sets the main window's title. */
  setTitle: (title: string) => invoke("shell:set_title", { title }).then(() => undefined),
  /**
   * Folder or file picker, opening in `folder` when it is given and exists; a full path, or
   * null when cancelled.
   */
  openDialog: (opts: { directory: boolean; title: string; folder?: string }) =>
    invoke("shell:open_dialog", opts),
  /** Save-file picker, opening in `folder` like the open dialog; a full path, or null. */
  saveDialog: (opts: {
    title: string;
    defaultName: string;
    filters: FileFilter[];
    folder?: string;
  }) => invoke("shell:save_dialog", opts),
  /** Opens an http, https or mailto address in the default program. */
  openUrl: (url: string) => invoke("shell:open_url", { url }).then(() => undefined),
  /** Calls `handler` with every full path of each drop on the window, and whether Ctrl was held. */
  onDrop: (handler: (paths: string[], add: boolean) => void) =>
    listen("shell:drop", (p) => {
      if (p && p.kind === "drop" && Array.isArray(p.paths))
        handler(p.paths.slice(), p.add === true);
    }),
};
