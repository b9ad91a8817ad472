// All interface state in one place, with the operations the views call. Views read a snapshot
// and re-render on change; nothing here touches the DOM except the theme attribute.

import { invoke } from "./bridge";
import { k_reset_visible } from "./columns";
import { LazyDisplayOrder, type DisplayOrder } from "./display_order";
import type { DuplicatePlan, DuplicateSet } from "./duplicates/sets";
import type { StayedCopy } from "./duplicates/trash";
import { filterWords, narrows, RecordFilter } from "./filter";
import { firstWarning } from "./problems";
import type { MediaRecord } from "./record";
import {
  k_no_selection,
  keepShown,
  selectedInOrder,
  selectOnly,
  type Selection,
} from "./selection";
import { serializeSettings, type UiSettings } from "./settings";

export interface ScanProgress {
  phase: "counting" | "scanning" | "finalizing";
  done: number;
  total: number;
  file: string;
}

/** The clock of a running scan, and how many of its files had problems so far. */
export interface ScanStats {
  /** When the scan was asked for (ms since the epoch). */
  startedAt: number;
  /** When the analysis of the listed files began; null while the folders are still listed. */
  begunAt: number | null;
  /** Files that arrived with warnings or could not be read. */
  problems: number;
}

export interface CrcProgress {
  done: number;
  total: number;
  file: string;
  /** Copies are being checked and moved to the trash, not hashed. */
  checking?: boolean;
}

export type ViewName = "all" | "duplicates";
export type MenuName = "" | "cols" | "export";
export type CheckState = "idle" | "checking" | "current" | "error";

export interface ContextMenuState {
  index: number;
  x: number;
  y: number;
}

export interface RenameState {
  index: number;
  name: string;
  error: string;
}

/** The duplicate removal waiting for its confirmation: the plan is its dry run. */
export type PendingDuplicateDelete = DuplicatePlan;

/** What the last move to the trash sent there, for its summary and Undo. */
export interface TrashNote {
  /** Each path that went, in order, with its record. */
  records: MediaRecord[];
  /** The space the files took, each file once. */
  bytes: number;
  /** Undo is under way. */
  undoing: boolean;
  /** What Undo achieved ("" before it ran), with a line for each file that stayed. */
  outcome: string;
  stayed: string[];
}

export interface UpdateInfo {
  version: string;
  url: string;
}

export interface AppState {
  results: MediaRecord[];
  /** The focused record: the keyboard cursor, whose details show. */
  selected: number | null;
  /** Every selected record (the focused one need not be among them after a Ctrl+click). */
  selectedSet: ReadonlySet<number>;
  /** Where a Shift range starts. */
  anchor: number | null;
  /** The toolbar filter's text; "" shows every record. */
  filter: string;
  errorText: string;
  scanning: boolean;
  scanProgress: ScanProgress | null;
  scanStats: ScanStats | null;
  /** The previous list, shown dimmed and out of reach until a replacing scan's first rows. */
  staleResults: boolean;
  crcProgress: CrcProgress | null;
  view: ViewName;
  openMenu: MenuName;
  optionsOpen: boolean;
  contextMenu: ContextMenuState | null;
  renameState: RenameState | null;
  pendingDelete: number | null;
  /** The open confirmation for sending several records' files to the trash. */
  pendingTrash: number[] | null;
  pendingDuplicateDelete: PendingDuplicateDelete | null;
  /** The sets the last "Find duplicates" found (the host's answer). */
  duplicateSets: DuplicateSet[];
  /** The copies the last "Delete redundant copies" left in place, with their reasons. */
  stayedCopies: StayedCopy[];
  /** The last move to the trash, while its summary shows. */
  trashNote: TrashNote | null;
  /** The folder whose files the duplicate review never deletes; "" for none. */
  referenceFolder: string;
  version: string;
  defaultExtensions: string[];
  update: UpdateInfo | null;
  checkState: CheckState;
  /** How the last scan ended when that needs saying (nothing found, cancelled); "" otherwise. */
  scanOutcome: string;
  /** The grid shows only the records with warnings. */
  warningsOnly: boolean;
  /** What the list was scanned from, for "Scan again"; null before the first scan. */
  lastScan: { paths: string[]; where?: string } | null;
  settings: UiSettings;
}

export function initialState(settings: UiSettings): AppState {
  return {
    results: [],
    selected: null,
    selectedSet: k_no_selection.set,
    anchor: null,
    filter: "",
    errorText: "",
    scanning: false,
    scanProgress: null,
    scanStats: null,
    staleResults: false,
    crcProgress: null,
    view: "all",
    openMenu: "",
    optionsOpen: false,
    contextMenu: null,
    renameState: null,
    pendingDelete: null,
    pendingTrash: null,
    pendingDuplicateDelete: null,
    duplicateSets: [],
    stayedCopies: [],
    trashNote: null,
    referenceFolder: "",
    version: "",
    defaultExtensions: [],
    update: null,
    checkState: "idle",
    scanOutcome: "",
    warningsOnly: false,
    lastScan: null,
    settings,
  };
}

/** A scan is outstanding or files are being hashed. */
export function isBusy(s: AppState): boolean {
  return s.scanning || s.crcProgress !== null;
}

/** Waits for `n` successive display frames. */
export type FrameWaiter = (n: number) => Promise<void>;

// A hidden or minimised window may get no frames at all: never wait longer than this per frame,
// so a finished scan still reaches the results.
const k_frame_fallback_ms = 250;

export const waitFrames: FrameWaiter = async (n) => {
  for (let i = 0; i < n; i++) {
    await new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, k_frame_fallback_ms);
      if (typeof requestAnimationFrame === "function")
        requestAnimationFrame(() => {
          clearTimeout(timer);
          resolve();
        });
    });
  }
};

// Display positions computed before the rest of a new order: more rows than any screen shows.
const k_head_rows = 128;

/** Runs `fn` in a task after the next display frame has been painted. */
function afterNextPaint(fn: () => void): void {
  const later = () => setTimeout(fn, 0);
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(later);
  else later();
}

export class AppStore {
  private m_state: AppState;
  private m_listeners = new Set<() => void>();
  private m_order: LazyDisplayOrder | null = null;
  private m_completing: LazyDisplayOrder | null = null;
  private m_filter: RecordFilter | null = null;
  private m_live: {
    base: readonly MediaRecord[];
    baseOrder: DisplayOrder | null;
    rows: { results: readonly MediaRecord[]; order: number[] } | null;
    /** The grid's view of the live order: one object for the whole scan, so it never scrolls. */
    view: DisplayOrder;
  } | null = null;
  private m_shown: {
    order: LazyDisplayOrder;
    query: string;
    warningsOnly: boolean;
    rows: number[];
  } | null = null;

  constructor(
    settings: UiSettings,
    readonly frames: FrameWaiter = waitFrames,
  ) {
    this.m_state = initialState(settings);
  }

  get state(): AppState {
    return this.m_state;
  }

  /** Registers a change listener; the returned function removes it. */
  subscribe(fn: () => void): () => void {
    this.m_listeners.add(fn);
    return () => {
      this.m_listeners.delete(fn);
    };
  }

  /** Replaces some state members and tells the listeners. */
  update(patch: Partial<AppState>): void {
    this.m_state = { ...this.m_state, ...patch };
    for (const fn of [...this.m_listeners]) fn();
  }

  /** Changes settings, applies the theme when it changed, and saves the whole settings object. */
  setSettings(patch: Partial<UiSettings>): void {
    const settings = { ...this.m_state.settings, ...patch };
    this.update({ settings });
    if (patch.theme !== undefined) applyTheme(settings.theme);
    this.saveSettings();
  }

  /** Writes the settings through the host; a failure is not reported. */
  saveSettings(): void {
    invoke("save_settings", { json: serializeSettings(this.m_state.settings) }).catch(
      () => undefined,
    );
  }

  /** Record indices in display order; recomputed only when results or sort change. */
  displayOrder(): number[] {
    return this.currentOrder().full();
  }

  /**
   * The display order for the grid: a new order has its first screen of rows at once, and the
   * rest is computed right after the next paint (or when the grid reads further first), so a
   * new list reaches the screen without waiting for the whole sort.
   */
  gridOrder(): DisplayOrder {
    if (filterActive(this.m_state)) return this.shownOrder();
    if (this.liveOrder()) return this.m_live!.view;
    const order = this.currentOrder();
    if (!order.complete && this.m_completing !== order) {
      this.m_completing = order;
      // An order replaced in the meantime is not finished.
      afterNextPaint(() => {
        if (this.m_order === order) order.full();
      });
    }
    return order;
  }

  /**
   * The shown rows: record indices in display order, only those the filter lets through (and,
   * while "with warnings" is on, only records with warnings).
   */
  shownOrder(): number[] {
    const { filter, warningsOnly, results } = this.m_state;
    if (!filterActive(this.m_state)) return this.liveOrder() ?? this.currentOrder().full();
    const order = this.currentOrder();
    const c = this.m_shown;
    const same = c && c.order === order && c.warningsOnly === warningsOnly;
    if (same && c.query === filter) return c.rows;
    const matches = filter.trim() !== "" ? this.recordFilter().matches(filter) : null;
    // More letters or words: the new rows are among the rows shown now, in the same order.
    const from = same && narrows(filterWords(c.query), filterWords(filter)) ? c.rows : order.full();
    let rows = matches ? from.filter((i) => matches[i] === 1) : from;
    if (warningsOnly) rows = rows.filter((i) => firstWarning(results[i]!) !== "");
    this.m_shown = { order, query: filter, warningsOnly, rows };
    return rows;
  }

  /**
   * While a scan's rows arrive: the rows listed before the scan in their order, then the new
   * ones in listing order, so that an arriving row never moves a row already shown. Null when
   * no rows arrive.
   */
  liveOrder(): number[] | null {
    const live = this.m_live;
    const results = this.m_state.results;
    if (!live || this.m_state.staleResults) return null;
    if (live.rows?.results !== results) {
      const order: number[] = [];
      const base = live.base.length;
      for (let p = 0; p < base; p++) order.push(live.baseOrder?.at(p) ?? p);
      for (let i = base; i < results.length; i++) order.push(i);
      live.rows = { results, order };
    }
    return live.rows.order;
  }

  /**
   * A scan begins: its rows will follow the list ("add") or take its place ("replace"); until
   * the first of them arrive, a replaced list stays in view dimmed and out of reach.
   */
  beginLiveRows(mode: "replace" | "add"): void {
    const base = mode === "add" ? this.m_state.results : [];
    const view: DisplayOrder = {
      get length() {
        return order()?.length ?? 0;
      },
      at: (position) => order()?.[position],
    };
    const order = () => this.liveOrder();
    this.m_live = {
      base,
      baseOrder: mode === "add" ? this.currentOrder() : null,
      rows: null,
      view,
    };
    this.update({ staleResults: mode === "replace" && this.m_state.results.length > 0 });
  }

  /** Shows the scan's records that are ready, in listing order, after the list it adds to. */
  showArrived(arrived: readonly MediaRecord[]): void {
    const live = this.m_live;
    if (!live) return;
    const added = withoutListed(live.base, arrived);
    const stale = this.m_state.staleResults;
    if (!stale && this.m_state.results.length === live.base.length + added.length) return;
    this.update({
      results: [...live.base, ...added],
      staleResults: false,
      ...(stale ? { ...cleared, duplicateSets: [] } : {}),
    });
  }

  /**
   * The scan's answer: every record, in listing order. Rows already shown keep their places and
   * the selection made among them stays; a list still waiting to be replaced is replaced.
   */
  finishLiveRows(records: readonly MediaRecord[]): void {
    const live = this.m_live;
    if (!live || this.m_state.staleResults) {
      if (live && live.base.length === 0) this.replaceResults([...records]);
      else this.appendResults(records);
      return;
    }
    this.update({ results: [...live.base, ...withoutListed(live.base, records)] });
  }

  /** The scan's rows stop arriving; what arrived stays. */
  endLiveRows(): void {
    this.m_live = null;
    if (this.m_state.staleResults) this.update({ staleResults: false });
  }

  /** Folds the records' searchable texts ahead of the first keystroke. */
  prepareFilter(): void {
    this.recordFilter().prepare();
  }

  private recordFilter(): RecordFilter {
    const results = this.m_state.results;
    if (this.m_filter?.records !== results) this.m_filter = new RecordFilter(results);
    return this.m_filter;
  }

  private currentOrder(): LazyDisplayOrder {
    const { results, settings } = this.m_state;
    const c = this.m_order;
    if (
      c &&
      c.records === results &&
      c.sortKey === settings.sortKey &&
      c.sortDir === settings.sortDir
    )
      return c;
    this.m_order = new LazyDisplayOrder(results, settings.sortKey, settings.sortDir, k_head_rows);
    return this.m_order;
  }

  // ---- operations offered to the views ----------------------------------------------------

  setErrorText(text: string): void {
    this.update({ errorText: text });
  }

  /** Only this record selected and focused; null selects nothing. */
  select(index: number | null): void {
    this.setSelection(index === null ? k_no_selection : selectOnly(index));
  }

  /** The selection as one value. */
  get selection(): Selection {
    const s = this.m_state;
    return { set: s.selectedSet, focus: s.selected, anchor: s.anchor };
  }

  setSelection(sel: Selection): void {
    this.update({ selected: sel.focus, selectedSet: sel.set, anchor: sel.anchor });
  }

  /** The selected records' indices in shown order. */
  selectedRows(): number[] {
    return selectedInOrder(this.selection, this.shownOrder());
  }

  /** Sets the filter text; selected rows it hides leave the selection. */
  setFilter(text: string): void {
    if (text === this.m_state.filter) return;
    this.update({ filter: text });
    this.keepSelectionShown();
  }

  /** Shows only the records with warnings, or every record again. */
  setWarningsOnly(on: boolean): void {
    if (on === this.m_state.warningsOnly) return;
    this.update({ warningsOnly: on });
    this.keepSelectionShown();
  }

  // Rows the filter hides leave the selection, so no action reaches a row the user can't see.
  private keepSelectionShown(): void {
    const sel = this.selection;
    if (sel.set.size > 0 || sel.focus !== null)
      this.setSelection(keepShown(sel, new Set(this.shownOrder())));
  }

  /** Replaces the whole results list; the selection is cleared. */
  replaceResults(results: MediaRecord[]): void {
    this.update({ results, ...cleared, duplicateSets: [] });
  }

  /** Adds records after the current ones, skipping any whose path is already listed. */
  appendResults(records: readonly MediaRecord[]): void {
    const added = withoutListed(this.m_state.results, records);
    if (added.length > 0) this.update({ results: [...this.m_state.results, ...added] });
  }

  /**
   * Changes records in place (same indices); the selection stays, but for rows the filter
   * no longer shows (a renamed file may not match it any more).
   */
  changeRecords(change: (r: MediaRecord, index: number) => MediaRecord): void {
    this.update({ results: this.m_state.results.map(change) });
    if (filterActive(this.m_state)) this.keepSelectionShown();
  }

  /** Removes the records at these indices and clears the selection. */
  removeRecords(indices: Iterable<number>): void {
    const drop = new Set(indices);
    if (drop.size === 0) return;
    this.update({
      results: this.m_state.results.filter((_, i) => !drop.has(i)),
      ...cleared,
    });
  }

  /** Notes a scan's paths: a new list starts from them, an added folder joins them. */
  rememberScan(paths: readonly string[], mode: "replace" | "add", where?: string): void {
    const before = this.m_state.lastScan;
    const lastScan =
      mode === "add" && before
        ? { paths: [...before.paths, ...paths.filter((p) => !before.paths.includes(p))] }
        : { paths: [...paths], ...(where !== undefined ? { where } : {}) };
    this.update({ lastScan });
  }

  setView(view: ViewName): void {
    this.update({ view });
  }

  /** Header click: same key flips the direction, another key sorts it ascending. */
  setSort(key: string): void {
    const s = this.m_state.settings;
    if (key === s.sortKey) this.setSettings({ sortDir: s.sortDir === 1 ? -1 : 1 });
    else this.setSettings({ sortKey: key, sortDir: 1 });
  }

  /** Shows or hides a column; the last visible column cannot be hidden. */
  toggleColumn(key: string): boolean {
    const visible = this.m_state.settings.visible;
    if (visible.includes(key)) {
      if (visible.filter((k) => k !== key).length === 0) return false;
      this.setSettings({ visible: visible.filter((k) => k !== key) });
    } else {
      this.setSettings({ visible: [...visible, key] });
    }
    return true;
  }

  /** Makes a column visible if it is not. */
  showColumn(key: string): void {
    const visible = this.m_state.settings.visible;
    if (!visible.includes(key)) this.setSettings({ visible: [...visible, key] });
  }

  setColumnWidth(key: string, width: number): void {
    this.setSettings({ widths: { ...this.m_state.settings.widths, [key]: width } });
  }

  /** Toolbar menu button: closes the menu if it is open, else opens it (closing the other). */
  toggleMenu(menu: Exclude<MenuName, "">): void {
    this.update({ openMenu: this.m_state.openMenu === menu ? "" : menu });
  }

  closeMenu(): void {
    if (this.m_state.openMenu !== "") this.update({ openMenu: "" });
  }

  openOptions(): void {
    this.update({ optionsOpen: true });
  }

  closeOptions(): void {
    this.update({ optionsOpen: false });
  }

  openContextMenu(index: number, x: number, y: number): void {
    this.update({ contextMenu: { index, x, y } });
  }

  closeContextMenu(): void {
    if (this.m_state.contextMenu) this.update({ contextMenu: null });
  }

  // While a scan's rows arrive, the list only grows: renaming or removing a row waits for its end.
  openRename(index: number): void {
    if (this.m_state.scanning) return;
    const rec = this.m_state.results[index];
    if (rec) this.update({ renameState: { index, name: rec.fileName, error: "" } });
  }

  closeRename(): void {
    this.update({ renameState: null });
  }

  openDelete(index: number): void {
    if (this.m_state.scanning) return;
    this.update({ pendingDelete: index });
  }

  closeDelete(): void {
    this.update({ pendingDelete: null });
  }

  openTrashMany(indices: number[]): void {
    if (indices.length > 0 && !this.m_state.scanning) this.update({ pendingTrash: indices });
  }

  closeTrashMany(): void {
    this.update({ pendingTrash: null });
  }

  openDuplicateDelete(plan: DuplicatePlan): void {
    this.update({ pendingDuplicateDelete: plan });
  }

  /** Notes what just went to the trash, for the summary with Undo; nothing went, no note. */
  noteTrashed(records: MediaRecord[], bytes: number): void {
    this.update({
      trashNote:
        records.length > 0 ? { records, bytes, undoing: false, outcome: "", stayed: [] } : null,
    });
  }

  closeDuplicateDelete(): void {
    this.update({ pendingDuplicateDelete: null });
  }

  /** Every column but the extra ones shown at its default width, fitted, sorted by name. */
  resetLayout(): void {
    this.setSettings({
      widths: {},
      visible: [...k_reset_visible],
      autoFit: true,
      sortKey: "name",
      sortDir: 1,
    });
  }
}

/** The records whose path is neither listed nor met before among them. */
function withoutListed(
  listed: readonly MediaRecord[],
  records: readonly MediaRecord[],
): MediaRecord[] {
  const seen = new Set(listed.map((r) => r.path));
  return records.filter((r) => !seen.has(r.path) && (seen.add(r.path), true));
}

const cleared = { selected: null, selectedSet: k_no_selection.set, anchor: null } as const;

/** Whether the filter holds any word. */
export function filterActive(s: AppState): boolean {
  return s.filter.trim() !== "" || s.warningsOnly;
}

/** "auto" follows the system preference (no attribute); "dark"/"light" force that set. */
export function applyTheme(
  theme: UiSettings["theme"],
  root: HTMLElement = document.documentElement,
) {
  if (theme === "auto") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}
