// The grid and the details of the selected file sharing the window: side by side when the window
// is wide, one above the other otherwise, with a divider the user drags (its place is a setting).

import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

/** From this window width on, the details sit beside the grid. */
export const k_beside_from = 1200;
const k_least = 0.15;
const k_most = 0.85;

/** A details share kept inside the range where both panes stay usable. */
export function clampShare(share: number): number {
  return Math.min(k_most, Math.max(k_least, Number.isFinite(share) ? share : 0.5));
}

function useWide(): boolean {
  const [wide, setWide] = useState(() => window.innerWidth >= k_beside_from);
  useEffect(() => {
    const check = () => setWide(window.innerWidth >= k_beside_from);
    window.addEventListener("resize", check);
    return () => window.removeEventListener("resize", check);
  }, []);
  return wide;
}

export interface SplitProps {
  grid: ComponentChildren;
  /** The details, or null when nothing is selected: the grid then takes the whole area. */
  details: ComponentChildren | null;
  /** The details' share of the area, 0..1, when below the grid and when beside it. */
  shares: { below: number; beside: number };
  onShare: (share: number, beside: boolean) => void;
}

export function GridDetailsSplit({ grid, details, shares, onShare }: SplitProps) {
  const wide = useWide();
  const ref = useRef<HTMLDivElement>(null);
  const f = clampShare(wide ? shares.beside : shares.below);

  const startDrag = (e: MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const move = (ev: MouseEvent) => {
      const r = ref.current?.getBoundingClientRect();
      if (!r || r.width <= 0 || r.height <= 0) return;
      onShare(
        clampShare(wide ? (r.right - ev.clientX) / r.width : (r.bottom - ev.clientY) / r.height),
        wide,
      );
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const onKey = (e: KeyboardEvent) => {
    // The arrow towards the details makes them smaller.
    const step = { ArrowUp: 0.05, ArrowDown: -0.05, ArrowLeft: 0.05, ArrowRight: -0.05 }[e.key];
    if (step === undefined) return;
    e.preventDefault();
    onShare(clampShare(f + step), wide);
  };

  return (
    <div class={wide ? "split beside" : "split below"} ref={ref}>
      <div class="gridpane" style={details ? { flex: `${1 - f} 1 0px` } : undefined}>
        {grid}
      </div>
      {details && (
        <>
          <div
            class="divider"
            role="separator"
            tabIndex={0}
            aria-label="Resize the details"
            aria-orientation={wide ? "vertical" : "horizontal"}
            aria-valuemin={Math.round(k_least * 100)}
            aria-valuemax={Math.round(k_most * 100)}
            aria-valuenow={Math.round(f * 100)}
            onMouseDown={startDrag}
            onKeyDown={onKey}
          />
          <div class="detailpane" style={{ flex: `${f} 1 0px` }}>
            {details}
          </div>
        </>
      )}
    </div>
  );
}
