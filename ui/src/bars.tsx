// The scan bar and the hashing bar shown under the header while a job runs.

import type { CrcProgress, ScanProgress } from "./store";

interface BarProps {
  text: string;
  /** Fill fraction 0..1, or null for no progress bar. */
  fill: number | null;
  file: string;
  onCancel: (() => void) | null;
  label: string;
}

function JobBar({ text, fill, file, onCancel, label }: BarProps) {
  return (
    <div class="scanbar" role="status" aria-label={label}>
      <div class="spinner" aria-hidden="true" />
      <span class="scantext">{text}</span>
      {fill !== null && (
        <div class="pbar">
          <div class="pfill" style={{ width: `${Math.min(100, Math.max(0, fill * 100))}%` }} />
        </div>
      )}
      {file !== "" && (
        <span class="scanfile" title={file}>
          {file}
        </span>
      )}
      {onCancel && (
        <button type="button" class="btn ghost sm" onClick={onCancel}>
          Cancel
        </button>
      )}
    </div>
  );
}

/** The status text of the scan bar. */
export function scanBarText(p: ScanProgress | null): string {
  if (p?.phase === "finalizing") return `Building results (${p.total} files)...`;
  if (!p || p.phase === "counting") return "Scanning folders...";
  return `Analyzing ${p.done} / ${p.total}`;
}

export function ScanBar({
  progress,
  onCancel,
}: {
  progress: ScanProgress | null;
  onCancel: () => void;
}) {
  const p = progress;
  const showBar = !!p && p.total > 0 && (p.phase === "scanning" || p.phase === "finalizing");
  return (
    <JobBar
      label="Scan progress"
      text={scanBarText(p)}
      fill={showBar ? (p.phase === "finalizing" ? 1 : p.done / p.total) : null}
      file={p?.phase === "scanning" ? p.file : ""}
      onCancel={p?.phase === "finalizing" ? null : onCancel}
    />
  );
}

/** The status text of the hashing bar, also shown while copies are checked for the trash. */
export function crcBarText(p: CrcProgress): string {
  if (p.checking)
    return p.total > 0 ? `Checking copies ${p.done} / ${p.total}` : "Checking copies...";
  return p.total > 0
    ? `Hashing for duplicates ${p.done} / ${p.total}`
    : "Preparing to hash files...";
}

export function CrcBar({ progress: p, onCancel }: { progress: CrcProgress; onCancel: () => void }) {
  return (
    <JobBar
      label="Hashing progress"
      text={crcBarText(p)}
      fill={p.total > 0 ? p.done / p.total : null}
      file={p.file}
      onCancel={onCancel}
    />
  );
}
