// The duplicates view: sets of equal files with the wasted space, the copies kept in each set (one,
// several or all; always those in the reference folder), and the button that sends every other
// copy to the trash after a confirmation that shows what will move.

import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { invoke } from "../bridge";
import { errorText } from "../errors";
import { words } from "../platform_words";
import { formatSize, type SizeUnits } from "../format";
import type { MediaRecord } from "../record";
import type { KeepRule } from "../settings";
import { k_row_height, visibleRange } from "../virtual";
import {
  currentSets,
  isReference,
  keptPaths,
  planDeletion,
  setKey,
  setWaste,
  type DuplicatePlan,
  type DuplicateSet,
  type KeepChoices,
} from "./sets";
import { stayedHeading, stayedLines, type StayedCopy } from "./trash";

/** The keep rules in the order the selector offers them, with their labels. */
export const k_keep_rules: readonly { rule: KeepRule; label: string }[] = [
  { rule: "first", label: "First in path order" },
  { rule: "original", label: "Original name" },
  { rule: "shortest", label: "Shortest path" },
  { rule: "oldest", label: "Oldest" },
  { rule: "newest", label: "Newest" },
];

export interface DuplicatesViewProps {
  /** The sets the host found. */
  sets: readonly DuplicateSet[];
  /** The results now: members no longer among them leave their sets. */
  results: readonly MediaRecord[];
  /** How sizes are written. */
  units: SizeUnits;
  /** The rule that picks the kept copy of a set where the user chose none. */
  keepRule?: KeepRule;
  onKeepRule?: (rule: KeepRule) => void;
  /** The folder whose files are never deleted; "" for none. */
  reference?: string;
  /** A new reference folder: "" for none, null to ask for one. */
  onReference?: (folder: string | null) => void;
  /** The copies the last delete left in place, with their reasons. */
  stayed?: readonly StayedCopy[];
  /** "← Back to all files". */
  onBack: () => void;
  /** Opens the confirmation, with the plan as its dry run. */
  onAskDelete: (plan: DuplicatePlan) => void;
  /** A failed open or reveal, with the host's text. */
  onError: (text: string) => void;
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function DuplicatesView({
  sets: found,
  results,
  units,
  keepRule = "first",
  onKeepRule = () => undefined,
  reference = "",
  onReference = () => undefined,
  stayed = [],
  onBack,
  onAskDelete,
  onError,
}: DuplicatesViewProps) {
  // Keep choices live as long as the view; they survive changes of the results.
  const [keep, setKeep] = useState<KeepChoices>({});
  const sets = useMemo(() => currentSets(found, results), [found, results]);
  const plan = useMemo(
    () => planDeletion(sets, keep, keepRule, reference),
    [sets, keep, keepRule, reference],
  );
  const redundant = plan.files;

  const run = (cmd: "open_file" | "reveal_file", path: string) =>
    invoke(cmd, { path }).catch((e: unknown) => onError(errorText(e)));
  const choose = (s: DuplicateSet, paths: readonly string[]) =>
    setKeep((k) => ({ ...k, [setKey(s)]: paths }));

  return (
    <div class="dedup">
      <div class="dedup-head">
        <button type="button" class="btn ghost" onClick={onBack}>
          ← Back to all files
        </button>
        {sets.length > 0 ? (
          <span class="dedup-summary">
            {/* A narrow window breaks the line only between the figures. */}
            <span class="dseg">
              <b>{sets.length}</b> duplicate {plural(sets.length, "set", "sets")}
            </span>
            {" · "}
            <span class="dseg">
              <b>{redundant}</b> redundant {plural(redundant, "file", "files")}
            </span>
            {" · "}
            <span class="dseg">
              reclaims <b>{formatSize(plan.bytes, units)}</b>
            </span>
          </span>
        ) : (
          <span class="dedup-summary">
            {found.length > 0
              ? "No duplicates left: one copy of each file remains."
              : "No duplicate files found (matched by CRC32)."}
          </span>
        )}
        {sets.length > 0 && (
          // Kept together: a narrow window moves them to a line of their own.
          <span class="dedup-actions">
            <ReferenceFolder folder={reference} onChange={onReference} />
            <label class="dedup-rule">
              <span>Keep</span>
              <select
                aria-label="Keep"
                value={keepRule}
                onChange={(e) => onKeepRule(e.currentTarget.value as KeepRule)}
              >
                {k_keep_rules.map(({ rule, label }) => (
                  <option key={rule} value={rule}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <button
              type="button"
              class="btn danger"
              disabled={redundant === 0}
              onClick={() => onAskDelete(plan)}
            >
              {words().trashCopies(redundant)}
            </button>
          </span>
        )}
      </div>
      {stayed.length > 0 && (
        <div class="dedup-stayed" role="status" aria-label="Copies that stayed">
          <b>{stayedHeading(stayed.length)}</b>
          <ul>
            {stayedLines(stayed).map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
        </div>
      )}
      {sets.length > 0 && (
        <SetList
          sets={sets}
          units={units}
          kept={(s) => keptPaths(s, keep, keepRule, reference)}
          reference={reference}
          onChoose={choose}
          onOpen={(path) => run("open_file", path)}
          onReveal={(path) => run("reveal_file", path)}
        />
      )}
    </div>
  );
}

/** The reference folder: its files are kept in every set. */
function ReferenceFolder({
  folder,
  onChange,
}: {
  folder: string;
  onChange: (folder: string | null) => void;
}) {
  return (
    <span class="dedup-ref">
      <button
        type="button"
        class="btn ghost sm"
        title="Files in this folder are never deleted"
        onClick={() => onChange(null)}
      >
        {folder === "" ? "Reference folder…" : `Reference: ${folderLabel(folder)}`}
      </button>
      {folder !== "" && (
        <button
          type="button"
          class="btn ghost sm"
          aria-label="No reference folder"
          title="No reference folder"
          onClick={() => onChange("")}
        >
          ×
        </button>
      )}
    </span>
  );
}

function folderLabel(folder: string): string {
  const parts = folder.split("/").filter((p) => p !== "");
  return parts[parts.length - 1] ?? folder;
}

/** One line of the list: a set's head (`member` -1) or one of its members. */
export interface SetItem {
  set: number;
  member: number;
}

/**
 * Where each set starts in the list, in rows: a head row, then a row per member and per other
 * name of it; `rows[sets.length]` is the whole list's height.
 */
export function setRows(sets: readonly DuplicateSet[]): Int32Array {
  const rows = new Int32Array(sets.length + 1);
  for (let i = 0; i < sets.length; i++) {
    let n = 1;
    for (const m of sets[i]!.members) n += 1 + m.otherNames.length;
    rows[i + 1] = rows[i]! + n;
  }
  return rows;
}

/** The first set that reaches below row `row`. */
function setAtRow(rows: Int32Array, row: number): number {
  let lo = 0;
  let hi = rows.length - 2;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (rows[mid]! <= row) lo = mid;
    else hi = mid - 1;
  }
  return Math.max(0, lo);
}

/** The row where an item starts. */
function itemRow(sets: readonly DuplicateSet[], rows: Int32Array, item: SetItem): number {
  let row = rows[item.set]!;
  if (item.member < 0) return row;
  row++;
  const members = sets[item.set]!.members;
  for (let k = 0; k < item.member; k++) row += 1 + members[k]!.otherNames.length;
  return row;
}

/** The item after (`step` 1) or before (-1) `at`; the same item at either end. */
export function stepItem(sets: readonly DuplicateSet[], at: SetItem, step: 1 | -1): SetItem {
  const count = sets[at.set]!.members.length;
  const member = at.member + step;
  if (member >= -1 && member < count) return { set: at.set, member };
  const set = at.set + step;
  if (set < 0 || set >= sets.length) return at;
  return { set, member: step > 0 ? -1 : sets[set]!.members.length - 1 };
}

/** The head of the next (`step` 1) or previous (-1) set, or this set's head going back. */
function stepSet(sets: readonly DuplicateSet[], at: SetItem, step: 1 | -1): SetItem {
  if (step < 0 && at.member >= 0) return { set: at.set, member: -1 };
  const set = Math.min(sets.length - 1, Math.max(0, at.set + step));
  return { set, member: -1 };
}

/** What a key does to the keep choices at the item; null for a key that only moves. */
export function keepAfterKey(
  key: string,
  s: DuplicateSet,
  member: number,
  kept: readonly string[],
  reference: string,
): readonly string[] | null {
  const all = s.members.map((m) => m.path);
  if (member < 0) {
    // The head: keep every member (skip the set), or go back to the rule's choice.
    if (key !== " " && key !== "Enter") return null;
    return kept.length === all.length ? [] : all;
  }
  const path = all[member]!;
  if (key === "Enter") return [path];
  if (key !== " ") return null;
  if (!kept.includes(path)) return [...kept, path];
  // One copy at least stays, and one in the reference folder always does.
  const rest = kept.filter((p) => p !== path);
  if (rest.length === 0 || isReference(s.members[member]!, reference)) return kept;
  return rest;
}

interface SetListProps {
  sets: readonly DuplicateSet[];
  units: SizeUnits;
  kept: (s: DuplicateSet) => string[];
  reference: string;
  onChoose: (s: DuplicateSet, paths: readonly string[]) => void;
  onOpen: (path: string) => void;
  onReveal: (path: string) => void;
}

let s_listHeight = 400;

/**
 * The sets as one list that draws only the sets in view, like the grid; one Tab stop, with the
 * arrow keys between members and sets (Ctrl with them from set to set), Enter keeps only this
 * copy, Space keeps it too or no longer, and on a set's head keeps the whole set.
 */
function SetList({ sets, units, kept, reference, onChoose, onOpen, onReveal }: SetListProps) {
  const body = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(s_listHeight);
  const [active, setActive] = useState<SetItem>({ set: 0, member: -1 });
  const rows = useMemo(() => setRows(sets), [sets]);
  const at: SetItem =
    active.set < sets.length && active.member < sets[active.set]!.members.length
      ? active
      : { set: Math.min(active.set, sets.length - 1), member: -1 };

  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    const measure = () => {
      if (el.clientHeight > 0) setHeight((s_listHeight = el.clientHeight));
    };
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);

  const moveTo = (item: SetItem) => {
    setActive(item);
    const el = body.current;
    if (!el) return;
    const top = itemRow(sets, rows, item) * k_row_height;
    const members = sets[item.set]!.members;
    const bottom =
      top + (item.member < 0 ? 1 : 1 + members[item.member]!.otherNames.length) * k_row_height;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
    setScrollTop(el.scrollTop);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const page = Math.max(1, Math.floor(height / k_row_height) - 1);
    let next: SetItem | null = null;
    switch (e.key) {
      case "ArrowDown":
        next = e.ctrlKey ? stepSet(sets, at, 1) : stepItem(sets, at, 1);
        break;
      case "ArrowUp":
        next = e.ctrlKey ? stepSet(sets, at, -1) : stepItem(sets, at, -1);
        break;
      case "PageDown":
      case "PageUp": {
        next = at;
        for (let i = 0; i < page; i++) next = stepItem(sets, next, e.key === "PageDown" ? 1 : -1);
        break;
      }
      case "Home":
        next = { set: 0, member: -1 };
        break;
      case "End": {
        const last = sets.length - 1;
        next = { set: last, member: sets[last]!.members.length - 1 };
        break;
      }
      default: {
        const s = sets[at.set]!;
        const chosen = keepAfterKey(e.key, s, at.member, kept(s), reference);
        if (chosen === null) return;
        onChoose(s, chosen);
      }
    }
    e.preventDefault();
    if (next) moveTo(next);
  };

  const [first, end] = visibleRange(scrollTop, height, rows[sets.length]!);
  const firstSet = setAtRow(rows, first);
  const drawn: number[] = [];
  for (let i = firstSet; i < sets.length && rows[i]! < end; i++) drawn.push(i);
  const itemId = (item: SetItem) => `dset-${item.set}-${item.member < 0 ? "h" : item.member}`;

  return (
    <div
      ref={body}
      class="dedup-body"
      role="grid"
      aria-label="Duplicate sets"
      aria-rowcount={rows[sets.length]!}
      tabIndex={0}
      aria-activedescendant={itemId(at)}
      onKeyDown={onKeyDown}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
    >
      <div style={{ height: `${rows[firstSet]! * k_row_height}px` }} aria-hidden="true" />
      {drawn.map((i) => {
        const s = sets[i]!;
        const keptNow = kept(s);
        return (
          <DuplicateGroup
            key={setKey(s)}
            set={s}
            index={i}
            firstRow={rows[i]!}
            units={units}
            kept={keptNow}
            reference={reference}
            active={at.set === i ? at.member : null}
            itemId={(member) => itemId({ set: i, member })}
            onPick={(member) => setActive({ set: i, member })}
            onChoose={(paths) => onChoose(s, paths)}
            onOpen={onOpen}
            onReveal={onReveal}
          />
        );
      })}
      <div
        style={{
          height: `${(rows[sets.length]! - rows[firstSet + drawn.length]!) * k_row_height}px`,
        }}
        aria-hidden="true"
      />
    </div>
  );
}

interface GroupProps {
  set: DuplicateSet;
  index: number;
  /** The list row of the set's head (1-based in `aria-rowindex`). */
  firstRow: number;
  units: SizeUnits;
  kept: readonly string[];
  reference: string;
  /** The active item in this set (-1 the head), or null. */
  active: number | null;
  itemId: (member: number) => string;
  onPick: (member: number) => void;
  onChoose: (paths: readonly string[]) => void;
  onOpen: (path: string) => void;
  onReveal: (path: string) => void;
}

function DuplicateGroup({
  set,
  firstRow,
  units,
  kept,
  reference,
  active,
  itemId,
  onPick,
  onChoose,
  onOpen,
  onReveal,
}: GroupProps) {
  const all = set.members.length === kept.length;
  let row = firstRow + 1;
  return (
    <div class="dgroup" role="rowgroup">
      <div
        class={active === -1 ? "dgrouphead active" : "dgrouphead"}
        role="row"
        id={itemId(-1)}
        aria-rowindex={firstRow + 1}
        onClick={() => onPick(-1)}
      >
        <span class="dcrc" role="gridcell">
          {set.crc}
        </span>
        <span>· {set.members.length} copies</span>
        <span>· {formatSize(set.size, units)} each</span>
        <span class="dwaste">· wastes {formatSize(setWaste(set), units)}</span>
        <button
          type="button"
          class={all ? "btn ghost sm dkeepall on" : "btn ghost sm dkeepall"}
          tabIndex={-1}
          aria-pressed={all}
          title="Keep every copy of this set"
          onClick={(e) => {
            e.stopPropagation();
            onPick(-1);
            onChoose(all ? [] : set.members.map((m) => m.path));
          }}
        >
          Keep all
        </button>
      </div>
      {set.members.map((m, k) => {
        const isKept = kept.includes(m.path);
        const fixed = isReference(m, reference);
        const rowIndex = row;
        row += 1 + m.otherNames.length;
        return (
          <div
            class={`${isKept ? "drow" : "drow del"}${active === k ? " active" : ""}`}
            key={m.path}
            role="row"
            id={itemId(k)}
            aria-rowindex={rowIndex + 1}
            aria-selected={isKept}
            style={{ height: `${(1 + m.otherNames.length) * k_row_height}px` }}
            onClick={() => onPick(k)}
          >
            <label class="dkeep" title={fixed ? "In the reference folder: kept" : "Keep this copy"}>
              <input
                type="checkbox"
                tabIndex={-1}
                checked={isKept}
                disabled={fixed && isKept}
                onChange={() => {
                  const next = keepAfterKey(" ", set, k, kept, reference);
                  if (next) onChoose(next);
                }}
              />
              {isKept ? <span class="tag-keep">keep</span> : <span class="tag-del">delete</span>}
            </label>
            <span class={isKept ? "dpath" : "dpath struck"} title={m.path} role="gridcell">
              {m.path}
              {/* Hard links: one file under several names, kept or sent away as one. */}
              {m.otherNames.map((name) => (
                <span class="dalso" key={name} title={name}>
                  also named {name}
                </span>
              ))}
            </span>
            {fixed && <span class="dref">reference</span>}
            <button
              type="button"
              class="btn ghost sm"
              tabIndex={-1}
              title="Keep only this copy"
              onClick={() => onChoose([m.path])}
            >
              Keep only this
            </button>
            <button
              type="button"
              class="btn ghost sm"
              tabIndex={-1}
              title="Open"
              onClick={() => onOpen(m.path)}
            >
              Open
            </button>
            <button
              type="button"
              class="btn ghost sm"
              tabIndex={-1}
              title={words().reveal}
              onClick={() => onReveal(m.path)}
            >
              {words().reveal}
            </button>
          </div>
        );
      })}
    </div>
  );
}
