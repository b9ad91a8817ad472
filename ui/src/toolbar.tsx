// The header's toolbar: scan button, the two check boxes, the drop-down menus, and the count.

import { k_columns } from "./columns";
import { findDuplicates, scanFolder } from "./flows";
import { isBusy } from "./store";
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
          onClick={() => store.update({ warningsOnly: !s.warningsOnly, selected: null })}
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
  return (
    <div class="toolbar">
      <button type="button" class="btn" disabled={busy} onClick={() => void scanFolder(store)}>
        Scan folder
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
            <ExportMenuItems onChoose={(format) => void runExport(store, format)} />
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
      <span class="countline">
        <span class="count">{!busy && hasResults ? `${s.results.length} file(s)` : ""}</span>
        <CountExtras />
      </span>
      <UpdatePill update={s.update} />
    </div>
  );
}
