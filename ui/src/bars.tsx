// The scan bar and the hashing bar shown under the header while a job runs.

import { useEffect, useState } from "preact/hooks";
import type { CrcProgress, ScanProgress, ScanStats } from "./store";

interface BarProps {
  text: string;
  /** Figures after the text (time, speed); "" for none. */
  detail?: string;
  /** Fill fraction 0..1, or null for no progress bar. */
  fill: number | null;
  file: string;
  onCancel: (() => void) | null;
  label: string;
}

function JobBar({ text, detail = "", fill, file, onCancel, label }: BarProps) {
  return (
    <div class="scanbar" role="status" aria-label={label}>
      <div class="spinner" aria-hidden="true" />
      <span class="scantext">{text}</span>
      {detail !== "" && <span class="scandetail">{detail}</span>}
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

// The estimate of the time left waits for this long an analysis and this many files: before
// that, the first files' speed says little about the rest.
const k_estimate_after_ms = 5000;
const k_estimate_after_files = 10;

/** "0:42", "1:02:05": a time of whole seconds. */
export function clockText(ms: number): string {
  const all = Math.max(0, Math.floor(ms / 1000));
  const [h, m, s] = [Math.floor(all / 3600), Math.floor(all / 60) % 60, all % 60];
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** "about 40 s left", "about 3 min left", "about 1 h 5 min left". */
export function timeLeftText(ms: number): string {
  const seconds = Math.max(1, ms / 1000);
  if (seconds < 55) return `about ${Math.max(5, Math.ceil(seconds / 5) * 5)} s left`;
  const minutes = Math.ceil(seconds / 60);
  if (minutes < 60) return `about ${minutes} min left`;
  return `about ${Math.floor(minutes / 60)} h ${minutes % 60} min left`;
}

/**
 * The scan bar's figures at `now`: the time since the scan began, files per second, the time
 * left once the speed has settled, and the files with problems so far.
 */
export function scanDetailText(
  p: ScanProgress | null,
  stats: ScanStats | null,
  now: number,
): string {
  if (!stats) return "";
  const parts = [clockText(now - stats.startedAt)];
  const analysing = stats.begunAt !== null ? now - stats.begunAt : 0;
  if (p?.phase === "scanning" && p.done > 0 && analysing > 0) {
    const rate = p.done / (analysing / 1000);
    parts.push(`${rate >= 10 ? Math.round(rate) : rate.toFixed(1)} files/s`);
    if (analysing >= k_estimate_after_ms && p.done >= k_estimate_after_files && p.done < p.total)
      parts.push(timeLeftText(((p.total - p.done) / rate) * 1000));
  }
  if (stats.problems > 0)
    parts.push(`${stats.problems} ${stats.problems === 1 ? "file" : "files"} with problems`);
  return parts.join(" · ");
}

/** The time now, renewed every `ms` while the caller is shown. */
function useNow(ms: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

export function ScanBar({
  progress,
  stats = null,
  onCancel,
}: {
  progress: ScanProgress | null;
  stats?: ScanStats | null;
  onCancel: () => void;
}) {
  const p = progress;
  const now = Math.max(useNow(1000), Date.now());
  const showBar = !!p && p.total > 0 && (p.phase === "scanning" || p.phase === "finalizing");
  return (
    <JobBar
      label="Scan progress"
      text={scanBarText(p)}
      detail={scanDetailText(p, stats, now)}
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
