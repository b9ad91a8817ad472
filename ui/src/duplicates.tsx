// The duplicates view that replaces the grid after "Find duplicates". Its sets, keep choices and
// deletion dialog build on the results list held by the store.

import { useStore } from "./use_store";

export function DuplicatesView() {
  const [store] = useStore();
  return (
    <div class="dedup">
      <div class="dedup-head">
        <button type="button" class="btn ghost" onClick={() => store.setView("all")}>
          ← Back to all files
        </button>
        <span class="spacer" />
      </div>
      <div class="dedup-body" />
    </div>
  );
}
