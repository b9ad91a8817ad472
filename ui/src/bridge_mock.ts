// A stand-in for the host in interface tests: commands are answered by handlers that the test
// supplies, events are fired by the test. Every call is recorded.

import { setTransport, type Transport } from "./bridge";

export type MockHandler = (args: any) => unknown;

export interface MockCall {
  cmd: string;
  args: any;
}

export interface MockBridge {
  /** Every call made so far, in order. */
  calls: MockCall[];
  /** Command handlers by name; a missing one rejects like the host does. */
  handlers: Record<string, MockHandler>;
  /** Fires a host event to every listener. */
  emit(event: string, payload?: unknown): void;
  /** Calls made to one command. */
  callsOf(cmd: string): any[];
  /** Number of live subscriptions for an event. */
  listeners(event: string): number;
  /** Restores the previous transport. */
  restore(): void;
}

/** Installs a mock transport; a handler may return a value, a promise, or throw to fail the call. */
export function installMockBridge(handlers: Record<string, MockHandler> = {}): MockBridge {
  const subs = new Map<string, Set<(p: unknown) => void>>();
  const calls: MockCall[] = [];
  const mock: MockBridge = {
    calls,
    handlers: { ...handlers },
    emit(event, payload = null) {
      for (const h of [...(subs.get(event) ?? [])]) h(payload);
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
    listeners(event) {
      return subs.get(event)?.size ?? 0;
    },
    restore() {
      setTransport(prev);
    },
  };
  const transport: Transport = {
    async call(cmd, args) {
      calls.push({ cmd, args });
      const h = mock.handlers[cmd];
      if (!h) throw new Error(`Command ${cmd} not found`);
      try {
        return (await h(args)) ?? null;
      } catch (e) {
        throw e instanceof Error ? e : new Error(String(e));
      }
    },
    subscribe(event, handler) {
      let set = subs.get(event);
      if (!set) subs.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        set.delete(handler);
      };
    },
  };
  const prev = setTransport(transport);
  return mock;
}
