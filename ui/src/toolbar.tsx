// The header's toolbar: scan and add buttons, the two check boxes, the drop-down menus, the
// filter field and the count.

import { useEffect, useRef } from "preact/hooks";
import { k_columns } from "./columns";
import { findDuplicates, scanFolder } from "./flows";
import { filterActive, isBusy, type AppStore } from "./store";
import { useStore } from "./use_store";
import { runExport } from "./export/connected";
import { ExportMenuItems } from "./export/ExportMenuItems";
import { UpdatePill } from "./update/UpdatePill";
import { problemCounts } from "./problems";

/** After the count: the records with warnings (a toggle that shows only them) and the failures. */
function CountExtras() {
  const [store, s] = useStore();
  if (isBusy(s) || s.results.length === 0) return null;
  const { warned, unreadable } = problemCounts(s.results);
  return (
    <>
      {warned > 0 && (
        <button
          type="button"
          class={s.warningsOnly ? "countlink on" : "countlink"}
          aria-pressed={s.warningsOnly}
          title={s.warningsOnly ? "Show all files" : "Show only the files with warnings"}
          onClick={() => store.setWarningsOnly(!s.warningsOnly)}
        >
          · {warned} with warnings
        </button>
      )}
      {unreadable > 0 && <span class="countnote">· {unreadable} could not be analysed</span>}
    </>
  );
}

export function Toolbar() {
  const [store, s] = useStore();
  const busy = isBusy(s);
  const hasResults = s.results.length > 0;
  const menusEnabled = hasResults && !busy;
  const filtered = filterActive(s);
  let count = "";
  if (!busy && hasResults)
    count = filtered
      ? `${store.shownOrder().length} of ${s.results.length} file(s)`
      : `${s.results.length} file(s)`;
  return (
    <div class="toolbar">
      <button type="button" class="btn" disabled={busy} onClick={() => void scanFolder(store)}>
        Scan folder
      </button>
      <button
        type="button"
        class="btn ghost"
        title="Scan a folder and add its files to the list"
        disabled={busy}
        onClick={() => void scanFolder(store, "add")}
      >
        Add folder…
      </button>
      <label class="chk">
        <input
          type="checkbox"
          checked={s.settings.recursive}
          onChange={(e) => store.setSettings({ recursive: e.currentTarget.checked })}
        />
        Include subfolders
      </label>
      <label class="chk">
        <input
          type="checkbox"
          checked={s.settings.autoFit}
          onChange={(e) => store.setSettings({ autoFit: e.currentTarget.checked })}
        />
        Auto-fit columns
      </label>
      <div class="menuwrap">
        <button
          type="button"
          class="btn ghost"
          disabled={!menusEnabled}
          aria-expanded={s.openMenu === "cols"}
          onClick={() => store.toggleMenu("cols")}
        >
          Columns ▾
        </button>
        {s.openMenu === "cols" && (
          <div class="menu" role="menu" aria-label="Columns">
            {k_columns.map((c) => (
              <label class="menuitem" key={c.key}>
                <input
                  type="checkbox"
                  checked={s.settings.visible.includes(c.key)}
                  onChange={(e) => {
                    // Refused for the last visible column: put the tick back by hand, since no
                    // state change follows that would re-render it.
                    if (!store.toggleColumn(c.key)) e.currentTarget.checked = true;
                  }}
                />
                {c.label}
              </label>
            ))}
          </div>
        )}
      </div>
      <div class="menuwrap">
        <button
          type="button"
          class="btn ghost"
          disabled={!menusEnabled}
          aria-expanded={s.openMenu === "export"}
          onClick={() => store.toggleMenu("export")}
        >
          Export ▾
        </button>
        {s.openMenu === "export" && (
          <div class="menu" role="menu" aria-label="Export">
            <ExportMenuItems
              filtered={filtered}
              onChoose={(format) => void runExport(store, format)}
            />
          </div>
        )}
      </div>
      <button
        type="button"
        class={s.view === "duplicates" ? "btn ghost active" : "btn ghost"}
        title="Find duplicate files by full-file CRC32 hash"
        disabled={busy || !hasResults}
        onClick={() => void findDuplicates(store)}
      >
        Find duplicates
      </button>
      <button type="button" class="btn ghost" disabled={busy} onClick={() => store.openOptions()}>
        Options
      </button>
      <FilterField store={store} text={s.filter} />
      <span class="countline">
        <span class="count">{count}</span>
        <CountExtras />
      </span>
      <UpdatePill update={s.update} />
    </div>
  );
}

/**
 * The filter: Ctrl+F anywhere focuses it, Escape clears it, Down or Enter goes on to the grid's
 * first shown row.
 */
function FilterField({ store, text }: { store: AppStore; text: string }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "f") {
        // A dialog keeps the keyboard to itself.
        if (document.querySelector("[aria-modal='true']")) return;
        e.preventDefault();
        input.current?.focus();
        input.current?.select();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);
  return (
    <input
      ref={input}
      type="search"
      class="filter"
      placeholder="Filter"
      aria-label="Filter"
      spellcheck={false}
      value={text}
      onFocus={() => store.prepareFilter()}
      onInput={(e) => store.setFilter(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          store.setFilter("");
        } else if ((e.key === "ArrowDown" || e.key === "Enter") && !e.altKey) {
          const grid = document.querySelector<HTMLElement>("[role='grid']");
          const first = store.shownOrder()[0];
          if (!grid || first === undefined) return;
          e.preventDefault();
          const focus = store.state.selected;
          if (focus === null || !store.state.selectedSet.has(focus)) store.select(first);
          grid.focus();
        }
      }}
    />
  );
}
