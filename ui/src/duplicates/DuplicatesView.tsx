// The duplicates view: sets of equal files with the wasted space, a keep choice per set, and the
// button that sends every other copy to the trash after a confirmation.

import { useMemo, useState } from "preact/hooks";
import { invoke } from "../bridge";
import { errorText } from "../errors";
import { words } from "../platform_words";
import { formatSize, type SizeUnits } from "../format";
import type { MediaRecord } from "../record";
import type { KeepRule } from "../settings";
import {
  currentSets,
  keptPath,
  planDeletion,
  setKey,
  setWaste,
  type DuplicateDeletion,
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
  /** The copies the last delete left in place, with their reasons. */
  stayed?: readonly StayedCopy[];
  /** "← Back to all files". */
  onBack: () => void;
  /** Opens the confirmation for these copies, which free `bytes`. */
  onAskDelete: (deletions: DuplicateDeletion[], bytes: number) => void;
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
  stayed = [],
  onBack,
  onAskDelete,
  onError,
}: DuplicatesViewProps) {
  // Keep choices live as long as the view; they survive changes of the results.
  const [keep, setKeep] = useState<KeepChoices>({});
  const sets = useMemo(() => currentSets(found, results), [found, results]);
  const { deletions, totalWaste } = useMemo(
    () => planDeletion(sets, keep, keepRule),
    [sets, keep, keepRule],
  );
  const redundant = deletions.length;

  const run = (cmd: "open_file" | "reveal_file", path: string) =>
    invoke(cmd, { path }).catch((e: unknown) => onError(errorText(e)));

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
              reclaims <b>{formatSize(totalWaste, units)}</b>
            </span>
          </span>
        ) : (
          <span class="dedup-summary">No duplicate files found (matched by CRC32).</span>
        )}
        {sets.length > 0 && (
          // Kept together: a narrow window moves both to a line of their own.
          <span class="dedup-actions">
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
              onClick={() => onAskDelete(deletions, totalWaste)}
            >
              {`Delete ${redundant} redundant ${plural(redundant, "copy", "copies")} → ${words().trashShort}`}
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
        <div class="dedup-body">
          {sets.map((s) => (
            <DuplicateGroup
              key={setKey(s)}
              set={s}
              units={units}
              kept={keptPath(s, keep, keepRule)}
              onKeep={(path) => setKeep((k) => ({ ...k, [setKey(s)]: path }))}
              onOpen={(path) => run("open_file", path)}
              onReveal={(path) => run("reveal_file", path)}
            />
          ))}
        </div>
      )}
    </div>
  );
}

interface GroupProps {
  set: DuplicateSet;
  units: SizeUnits;
  kept: string;
  onKeep: (path: string) => void;
  onOpen: (path: string) => void;
  onReveal: (path: string) => void;
}

function DuplicateGroup({ set, units, kept, onKeep, onOpen, onReveal }: GroupProps) {
  const radioName = `keep-${setKey(set)}`;
  return (
    <div class="dgroup">
      <div class="dgrouphead">
        <span class="dcrc">{set.crc}</span>
        <span>· {set.members.length} copies</span>
        <span>· {formatSize(set.size, units)} each</span>
        <span class="dwaste">· wastes {formatSize(setWaste(set), units)}</span>
      </div>
      {set.members.map((m) => {
        const isKept = m.path === kept;
        return (
          <div class={isKept ? "drow" : "drow del"} key={m.path}>
            <label class="dkeep" title="Keep this copy">
              <input
                type="radio"
                name={radioName}
                checked={isKept}
                onChange={() => onKeep(m.path)}
              />
              {isKept ? <span class="tag-keep">keep</span> : <span class="tag-del">delete</span>}
            </label>
            <span class={isKept ? "dpath" : "dpath struck"} title={m.path}>
              {m.path}
              {/* Hard links: one file under several names, kept or sent away as one. */}
              {m.otherNames.map((name) => (
                <span class="dalso" key={name} title={name}>
                  also named {name}
                </span>
              ))}
            </span>
            <button type="button" class="btn ghost sm" title="Open" onClick={() => onOpen(m.path)}>
              Open
            </button>
            <button
              type="button"
              class="btn ghost sm"
              title={words().reveal}
              onClick={() => onReveal(m.path)}
            >
              Reveal
            </button>
          </div>
        );
      })}
    </div>
  );
}
