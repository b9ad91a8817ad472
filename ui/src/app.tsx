// The whole window: header and toolbar, job bars, error banner, then the grid with the details of
// the selected file, the duplicates view, or the empty state.

import { useEffect } from "preact/hooks";
import { Announcer, focusHome, useFocusNeverLost } from "./a11y";
import { CrcBar, ScanBar } from "./bars";
import { shownColumns } from "./columns";
import { DetailsPanel } from "./details";
import { DuplicateDeleteLayer, DuplicatesPane } from "./duplicates/connected";
import { cancelCrc, cancelScan } from "./flows";
import { sizeUnits } from "./format";
import { ResultsGrid, useSuppressNativeContextMenu } from "./grid";
import { pickInGrid, runGridCommand } from "./grid_commands";
import { OptionsLayer } from "./options/OptionsLayer";
import { openByDoubleClick } from "./rowActions/double_click";
import { RowActionsLayer } from "./rowActions/RowActionsLayer";
import { GridDetailsSplit } from "./split";
import { afterFirstShow } from "./startup";
import type { AppStore } from "./store";
import { Toolbar } from "./toolbar";
import { TrashNoteBar } from "./undo";
import { StoreContext, useStore } from "./use_store";

/** The main view bound to `store`. */
export function App({ store }: { store: AppStore }) {
  return (
    <StoreContext.Provider value={store}>
      <MainView />
    </StoreContext.Provider>
  );
}

export function MainView() {
  const [store, s] = useStore();
  useEffect(() => afterFirstShow(store), [store]);
  useSuppressNativeContextMenu();
  useFocusNeverLost();

  const hasResults = s.results.length > 0;
  const selectedRecord = s.selected !== null ? s.results[s.selected] : undefined;
  const units = sizeUnits(s.settings);

  let content = null;
  if (hasResults && s.view === "all") {
    content = (
      <>
        <GridDetailsSplit
          shares={{ below: s.settings.detailsBelow, beside: s.settings.detailsBeside }}
          onShare={(share, beside) =>
            store.setSettings(beside ? { detailsBeside: share } : { detailsBelow: share })
          }
          grid={
            <ResultsGrid
              records={s.results}
              order={store.gridOrder()}
              columns={shownColumns(s.settings.visible)}
              units={units}
              widths={s.settings.widths}
              autoFit={s.settings.autoFit}
              sortKey={store.liveOrder() ? "" : s.settings.sortKey}
              sortDir={s.settings.sortDir}
              selected={s.selected}
              selectedSet={s.selectedSet}
              onSort={(key) => store.setSort(key)}
              onPick={(i, how) => pickInGrid(store, i, how)}
              onCommand={(command) => void runGridCommand(store, command)}
              onOpen={(i) => void openByDoubleClick(store, i)}
              onContext={(i, x, y) => store.openContextMenu(i, x, y)}
              onSetWidth={(key, w) => store.setColumnWidth(key, w)}
            />
          }
          details={selectedRecord ? <DetailsPanel record={selectedRecord} units={units} /> : null}
        />
      </>
    );
  } else if (hasResults) {
    content = <DuplicatesPane />;
  } else if (!s.scanning && s.errorText === "") {
    content = (
      <div class="empty">
        {s.scanOutcome !== "" ? (
          <p class="outcome" role="status">
            {s.scanOutcome}
          </p>
        ) : (
          <p>Scan a folder, or drag files or a folder onto this window.</p>
        )}
        <p class="hint">
          Double-click a row to open it. Right-click for more actions. Uncheck "Auto-fit columns" to
          drag column edges.
        </p>
      </div>
    );
  }

  return (
    <div class={s.scanning ? "app busy" : "app"}>
      <header>
        <h1>Kestrova</h1>
        <Toolbar />
      </header>
      {s.scanning && (
        <ScanBar progress={s.scanProgress} stats={s.scanStats} onCancel={cancelScan} />
      )}
      {s.crcProgress && <CrcBar progress={s.crcProgress} onCancel={cancelCrc} />}
      {s.errorText !== "" && (
        <div
          class="error"
          role="alert"
          title="Click to dismiss"
          onClick={() => store.setErrorText("")}
        >
          <span class="errortext">{s.errorText}</span>
          <button
            type="button"
            class="x"
            aria-label="Dismiss the message"
            onClick={(e) => {
              e.stopPropagation();
              store.setErrorText("");
              focusHome();
            }}
          >
            ×
          </button>
        </div>
      )}
      <TrashNoteBar units={units} />
      {s.scanOutcome !== "" && hasResults && !s.scanning && (
        <div class="outcome" role="status">
          {s.scanOutcome}
        </div>
      )}
      {/* A list about to be replaced by a running scan: seen, but out of reach. */}
      <main class={s.staleResults ? "content stale" : "content"} inert={s.staleResults}>
        {content}
      </main>
      <Announcer />
      <DuplicateDeleteLayer />
      <OptionsLayer />
      {/* Last: the context menu stays above the dialogs. */}
      <RowActionsLayer />
    </div>
  );
}
