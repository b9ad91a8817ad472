import { cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { shownColumns } from "./columns";
import { ResultsGrid, type GridProps } from "./grid";
import { record } from "./test_records";

afterEach(cleanup);

function renderGrid(over: Partial<GridProps> = {}) {
  const records = Array.from({ length: 10_000 }, (_, i) => record({ fileName: `f${i}.mkv` }));
  const props: GridProps = {
    records,
    order: records.map((_, i) => i),
    columns: shownColumns(["name", "size"]),
    units: "decimal",
    widths: { name: 200 },
    autoFit: false,
    sortKey: "name",
    sortDir: 1,
    selected: null,
    onSort: vi.fn(),
    onPick: vi.fn(),
    onOpen: vi.fn(),
    onContext: vi.fn(),
    onSetWidth: vi.fn(),
    ...over,
  };
  const view = render(<ResultsGrid {...props} />);
  return { ...view, props };
}

describe("ResultsGrid", () => {
  it("draws only the rows in view plus eight, and follows scrolling", () => {
    const { container } = renderGrid();
    const drawn = () => [...container.querySelectorAll(".grow")].map((r) => r.textContent);
    expect(drawn()).toHaveLength(22);
    expect((container.querySelector(".gsizer") as HTMLElement).style.height).toBe("300000px");
    const body = container.querySelector(".gbody")!;
    body.scrollTop = 3000;
    fireEvent.scroll(body);
    expect(drawn()[0]).toMatch(/^f92\.mkv/);
    expect(drawn()).toHaveLength(30);
  });

  it("uses stored and default widths in fixed mode, and resizes down to 48 px without sorting", () => {
    const { container, props } = renderGrid();
    const cells = [...container.querySelectorAll<HTMLElement>(".ghcell")];
    expect(cells.map((c) => c.style.width)).toEqual(["200px", "100px"]);
    expect((container.querySelector(".ghrow") as HTMLElement).style.width).toBe("300px");
    const handle = cells[1]!.querySelector(".gresizer")!;
    fireEvent.mouseDown(handle, { clientX: 500, button: 0 });
    fireEvent.mouseMove(window, { clientX: 530 });
    fireEvent.mouseMove(window, { clientX: 300 });
    fireEvent.mouseUp(window, { clientX: 300 });
    fireEvent.click(handle);
    expect(props.onSetWidth).toHaveBeenNthCalledWith(1, "size", 130);
    expect(props.onSetWidth).toHaveBeenNthCalledWith(2, "size", 48);
    expect(props.onSort).not.toHaveBeenCalled();
  });

  it("has no resize handles in auto-fit mode and sizes columns by their content", () => {
    const { container } = renderGrid({
      autoFit: true,
      records: [record({ fileName: "a.mkv", sizeBytes: 149_600_000 }), record()],
    });
    expect(container.querySelector(".gresizer")).toBeNull();
    const cells = [...container.querySelectorAll<HTMLElement>(".ghcell")];
    // "149.60 MB" is the widest size text: wider than the header, narrower than the default.
    const size = parseFloat(cells[1]!.style.width);
    expect(size).toBeGreaterThan(40);
    expect(size).not.toBe(100);
  });

  it("paints fitted to the head of a long list, then widens for a longer value further down", async () => {
    vi.useFakeTimers();
    try {
      const records = Array.from({ length: 30_000 }, (_, i) =>
        record({ fileName: `f${i}.mkv`, sizeBytes: i === 29_999 ? 149_600_000_000 : 1000 }),
      );
      const { container } = renderGrid({ autoFit: true, records });
      const sizeWidth = () =>
        parseFloat(container.querySelectorAll<HTMLElement>(".ghcell")[1]!.style.width);
      const first = sizeWidth();
      await vi.runAllTimersAsync();
      // "149.60 GB" (9 characters) against "1.00 KB" (7): two characters more at 8 px each.
      expect(sizeWidth() - first).toBe(16);
    } finally {
      vi.useRealTimers();
    }
  });

  it("marks a record with warnings and mutes an unreadable one", () => {
    const records = [
      record({ fileName: "bad.mkv", warnings: ["Not a media file", "second"] }),
      record({ fileName: "good.mkv", fileType: "Matroska" }),
    ];
    const { container } = renderGrid({ records, order: [0, 1] });
    const rows = [...container.querySelectorAll<HTMLElement>(".grow")];
    const mark = rows[0]!.querySelector<HTMLElement>(".gwarn")!;
    expect(mark.title).toBe("Not a media file");
    expect(rows[0]!.querySelector(".gcell")!.textContent).toBe("bad.mkv");
    expect(rows[0]!.classList.contains("failed")).toBe(true);
    expect(rows[1]!.querySelector(".gwarn")).toBeNull();
    expect(rows[1]!.classList.contains("failed")).toBe(false);
  });

  it("goes back to the top when the order changes", () => {
    const { container, props, rerender } = renderGrid();
    const body = container.querySelector(".gbody")!;
    body.scrollTop = 3000;
    fireEvent.scroll(body);
    rerender(<ResultsGrid {...props} order={props.records.map((_, i) => 9999 - i)} />);
    expect(body.scrollTop).toBe(0);
    expect(container.querySelector(".grow")!.textContent).toMatch(/^f9999\.mkv/);
  });

  it("raises open on double-click", () => {
    const { container, props } = renderGrid();
    fireEvent.dblClick(container.querySelectorAll(".grow")[3]!);
    expect(props.onOpen).toHaveBeenCalledWith(3);
  });

  it("moves by key through the shown order and scrolls the focused row into view", () => {
    const order = Array.from({ length: 10_000 }, (_, i) => 9999 - i);
    const { container, props, rerender } = renderGrid({ order, selected: 9999 });
    const grid = container.querySelector("[role='grid']")!;
    const body = container.querySelector(".gbody")!;
    fireEvent.keyDown(grid, { key: "End" });
    expect(props.onPick).toHaveBeenLastCalledWith(0, "only");
    rerender(<ResultsGrid {...props} order={order} selected={0} />);
    expect(body.scrollTop).toBe(10_000 * 30 - 400);
    fireEvent.keyDown(grid, { key: "PageUp", shiftKey: true });
    // 400 px show 13 rows: a page moves 12.
    expect(props.onPick).toHaveBeenLastCalledWith(12, "extend");
    rerender(<ResultsGrid {...props} order={order} selected={12} />);
    expect(body.scrollTop).toBe(10_000 * 30 - 400);
    fireEvent.keyDown(grid, { key: "Home" });
    rerender(<ResultsGrid {...props} order={order} selected={9999} />);
    expect(body.scrollTop).toBe(0);
    const focused = container.querySelector(".grow.focus")!;
    expect(focused.getAttribute("aria-selected")).toBe("true");
    expect(grid.getAttribute("aria-activedescendant")).toBe(focused.id);
  });
});
