// Dragging a header's right edge resizes its column, as a hook of the grid.

import { useRef } from "preact/hooks";
import { k_min_column_width } from "./columns";

export interface ColumnResize {
  /** Starts a drag of the column `key`, which is `startWidth` pixels wide, from its handle. */
  start: (e: MouseEvent, key: string, startWidth: number) => void;
  /** False right after a drag ends: the release may land on a header, and that click must not sort. */
  clickMaySort: () => boolean;
}

/**
 * The resize drags of the grid's headers: each move gives the column's new width, never below
 * the minimum, to the latest `onSetWidth`.
 */
export function useColumnResize(onSetWidth: (key: string, width: number) => void): ColumnResize {
  const latest = useRef(onSetWidth);
  latest.current = onSetWidth;
  const suppressSortClick = useRef(false);
  const start = (e: MouseEvent, key: string, startWidth: number) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const move = (ev: MouseEvent) => {
      const width = Math.max(k_min_column_width, startWidth + ev.clientX - startX);
      latest.current(key, width);
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      suppressSortClick.current = true;
      setTimeout(() => (suppressSortClick.current = false), 0);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };
  return { start, clickMaySort: () => !suppressSortClick.current };
}
