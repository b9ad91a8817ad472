// All interface state in one place, with the operations the views call. Views read a snapshot
// and re-render on change; nothing here touches the DOM except the theme attribute.

import { invoke } from "./bridge";
import { k_reset_visible } from "./columns";
import { LazyDisplayOrder, type DisplayOrder } from "./display_order";
import type { DuplicateDeletion, DuplicateSet } from "./duplicates/sets";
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

export interface PendingDuplicateDelete {
  deletions: DuplicateDeletion[];
  bytes: number;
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
    const order = this.currentOrder();
    if (!filterActive(this.m_state)) return order.full();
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
    const seen = new Set(this.m_state.results.map((r) => r.path));
    const added = records.filter((r) => !seen.has(r.path) && (seen.add(r.path), true));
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

  openRename(index: number): void {
    const rec = this.m_state.results[index];
    if (rec) this.update({ renameState: { index, name: rec.fileName, error: "" } });
  }

  closeRename(): void {
    this.update({ renameState: null });
  }

  openDelete(index: number): void {
    this.update({ pendingDelete: index });
  }

  closeDelete(): void {
    this.update({ pendingDelete: null });
  }

  openTrashMany(indices: number[]): void {
    if (indices.length > 0) this.update({ pendingTrash: indices });
  }

  closeTrashMany(): void {
    this.update({ pendingTrash: null });
  }

  openDuplicateDelete(deletions: DuplicateDeletion[], bytes: number): void {
    this.update({ pendingDuplicateDelete: { deletions, bytes } });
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
