import { createContext } from "preact";
import { useContext, useEffect, useState } from "preact/hooks";
import type { AppState, AppStore } from "./store";

export const StoreContext = createContext<AppStore | null>(null);

/** The store of the surrounding view, and its current state (re-rendering on every change). */
export function useStore(): [AppStore, AppState] {
  const store = useContext(StoreContext);
  if (!store) throw new Error("useStore outside a StoreContext");
  const [, setTick] = useState(0);
  useEffect(() => store.subscribe(() => setTick((n) => n + 1)), [store]);
  return [store, store.state];
}
