// Which rows of a long list are drawn: the ones in view plus a margin above and below.

export const k_row_height = 30;
export const k_overscan = 8;

/** Display positions [first, end) to draw for a body scrolled to `offset` and `height` tall. */
export function visibleRange(offset: number, height: number, count: number): [number, number] {
  const first = Math.max(0, Math.floor(offset / k_row_height) - k_overscan);
  const end = Math.min(count, Math.ceil((offset + height) / k_row_height) + k_overscan);
  return [first, Math.max(first, end)];
}
