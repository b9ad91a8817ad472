// The header's toolbar: scan and add buttons, the two check boxes, the drop-down menus, the
// filter field and the count.

import { useEffect, useRef } from "preact/hooks";
import { k_columns } from "./columns";
import { findDuplicates, scanFolder, startScan } from "./flows";
import { formatSize, sizeUnits } from "./format";
import { MenuButton, MenuCheckItem } from "./menu_button";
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
      {unreadable > 0 && <span class="countnote">· {unreadable} could not be analyzed</span>}
    </>
  );
}

/** "3 selected, 1.20 GB": how many rows are selected and their files' total size. */
export function selectionText(store: AppStore): string {
  const { results, selectedSet, settings } = store.state;
  let bytes = 0;
  for (const i of selectedSet) bytes += results[i]?.sizeBytes ?? 0;
  const size = bytes > 0 ? formatSize(bytes, sizeUnits(settings)) : "0 B";
  return `${selectedSet.size} selected, ${size}`;
}

/** Scans what the list was last scanned from, replacing it. */
export function scanAgain(store: AppStore): Promise<void> {
  const last = store.state.lastScan;
  if (!last) return Promise.resolve();
  return startScan(store, last.paths, "replace", last.where);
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
  const chosen = !busy && s.selectedSet.size > 1 ? selectionText(store) : "";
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
      {s.lastScan && (
        <button
          type="button"
          class="btn ghost"
          title="Scan the same folders again (F5)"
          disabled={busy}
          onClick={() => void scanAgain(store)}
        >
          Scan again
        </button>
      )}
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
      <MenuButton
        label="Columns ▾"
        menuLabel="Columns"
        open={s.openMenu === "cols"}
        disabled={!menusEnabled}
        onToggle={() => store.toggleMenu("cols")}
        onClose={() => store.closeMenu()}
      >
        {k_columns.map((c) => (
          <MenuCheckItem
            key={c.key}
            label={c.label}
            checked={s.settings.visible.includes(c.key)}
            // Refused for the last visible column: it stays ticked.
            onToggle={() => store.toggleColumn(c.key)}
          />
        ))}
      </MenuButton>
      <MenuButton
        label="Export ▾"
        menuLabel="Export"
        open={s.openMenu === "export"}
        disabled={!menusEnabled}
        onToggle={() => store.toggleMenu("export")}
        onClose={() => store.closeMenu()}
      >
        <ExportMenuItems filtered={filtered} onChoose={(format) => void runExport(store, format)} />
      </MenuButton>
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
        {chosen && <span class="countnote countsel">· {chosen}</span>}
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
      if (e.key === "F5" && !e.ctrlKey && !e.altKey && !e.shiftKey) {
        // Never a reload of the page: F5 scans the list's folders again.
        e.preventDefault();
        if (!document.querySelector("[aria-modal='true']") && !isBusy(store.state))
          void scanAgain(store);
      } else if (e.ctrlKey && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "f") {
        // A dialog keeps the keyboard to itself.
        if (document.querySelector("[aria-modal='true']")) return;
        e.preventDefault();
        input.current?.focus();
        input.current?.select();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [store]);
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
