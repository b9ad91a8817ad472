import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installMockBridge, type MockBridge } from "../bridge_mock";
import { defaultSettings } from "../settings";
import { AppStore } from "../store";
import { cancelRun } from "../runs";
import { trashDuplicates } from "./DuplicateDeleteDialog";
import { DuplicateDeleteDialog } from "./DuplicateDeleteDialog";
import { DuplicatesView } from "./DuplicatesView";
import { hostSet, makeRecord } from "./test_record";
import { stayedLines } from "./trash";

let mock: MockBridge | null = null;
afterEach(() => {
  cleanup();
  mock?.restore();
  mock = null;
});

const MB = 1_000_000;
const rec = (path: string, crc: string | null, sizeBytes: number) =>
  makeRecord({ path, crc, sizeBytes });

/** The view of one set of these files, all listed in the results. */
function renderView(paths = ["/m/a.mkv", "/m/b.mkv"], size = 100 * MB) {
  const props = { onBack: vi.fn(), onAskDelete: vi.fn(), onError: vi.fn() };
  const results = paths.map((p) => rec(p, "AAAAAAAA", size));
  const sets = paths.length > 1 ? [hostSet(paths, size)] : [];
  const view = render(<DuplicatesView sets={sets} results={results} units="decimal" {...props} />);
  return { ...props, view };
}

function renderViewWith(over: Partial<Parameters<typeof DuplicatesView>[0]>) {
  const props = {
    sets: [hostSet(["/m/a.mkv", "/m/b.mkv"], 100 * MB)],
    results: [rec("/m/a.mkv", "AAAAAAAA", 100 * MB), rec("/m/b.mkv", "AAAAAAAA", 100 * MB)],
    units: "decimal" as const,
    onBack: vi.fn(),
    onAskDelete: vi.fn(),
    onError: vi.fn(),
    ...over,
  };
  return { view: render(<DuplicatesView {...props} />) };
}

const summary = (c: Element) => c.querySelector(".dedup-summary")!.textContent;

describe("DuplicatesView", () => {
  it("uses the singular forms for one set of two copies", () => {
    const { view } = renderView();
    expect(summary(view.container)).toBe("1 duplicate set · 1 redundant file · reclaims 100.00 MB");
    screen.getByRole("button", { name: "Delete 1 redundant copy → Recycle Bin" });
    const head = view.container.querySelector(".dgrouphead")!.textContent;
    expect(head).toBe("AAAAAAAA· 2 copies· 100.00 MB each· wastes 100.00 MB");
  });

  it("moves the delete tag and strike-through when another copy is kept; counts stay", () => {
    const { view, onAskDelete } = renderView(["/m/1.mkv", "/m/2.mkv", "/m/3.mkv"], 10);
    const rows = () => [...view.container.querySelectorAll(".drow")];
    const tags = () => rows().map((r) => r.querySelector(".dkeep")!.textContent);
    expect(tags()).toEqual(["keep", "delete", "delete"]);
    fireEvent.click(rows()[1]!.querySelector("input")!);
    expect(tags()).toEqual(["delete", "keep", "delete"]);
    expect(rows().map((r) => r.querySelector(".dpath")!.classList.contains("struck"))).toEqual([
      true,
      false,
      true,
    ]);
    expect(summary(view.container)).toBe("1 duplicate set · 2 redundant files · reclaims 20 B");
    fireEvent.click(
      screen.getByRole("button", { name: "Delete 2 redundant copies → Recycle Bin" }),
    );
    expect(onAskDelete.mock.calls[0]![0].map((d: { path: string }) => d.path)).toEqual([
      "/m/1.mkv",
      "/m/3.mkv",
    ]);
    expect(onAskDelete.mock.calls[0]![1]).toBe(20);
  });

  it("says so when there are no sets, and offers no delete button", () => {
    const { view, onBack } = renderView(["/m/a"]);
    expect(summary(view.container)).toBe("No duplicate files found (matched by CRC32).");
    expect(screen.queryByRole("button", { name: /Recycle Bin/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "← Back to all files" }));
    expect(onBack).toHaveBeenCalled();
  });

  it("opens and reveals a member, reporting a failure's text", async () => {
    mock = installMockBridge({
      open_file: () => null,
      reveal_file: () => {
        throw new Error("path doesn't exist");
      },
    });
    const { onError } = renderView();
    fireEvent.click(screen.getAllByRole("button", { name: "Open" })[1]!);
    fireEvent.click(screen.getAllByRole("button", { name: "Reveal" })[0]!);
    await waitFor(() => expect(onError).toHaveBeenCalledWith("path doesn't exist"));
    expect(mock.callsOf("open_file")).toEqual([{ path: "/m/b.mkv" }]);
  });
});

describe("DuplicatesView after rows leave the results", () => {
  it("drops members no longer listed, and a set left with one member", () => {
    const sets = [
      hostSet(["/m/a", "/m/b", "/m/c"], 10, { first: "/m/b" }),
      hostSet(["/m/x", "/m/y"], 5, {}, "BBBBBBBB"),
    ];
    const props = { onBack: vi.fn(), onAskDelete: vi.fn(), onError: vi.fn() };
    // "/m/b" (the rule's choice) was renamed and "/m/y" went to the trash.
    const results = ["/m/a", "/m/c", "/m/x", "/m/b2"].map((p) => rec(p, "AAAAAAAA", 10));
    const view = render(
      <DuplicatesView sets={sets} results={results} units="decimal" {...props} />,
    );
    const paths = [...view.container.querySelectorAll(".dpath")].map((p) => p.textContent);
    expect(paths).toEqual(["/m/a", "/m/c"]);
    expect(summary(view.container)).toBe("1 duplicate set · 1 redundant file · reclaims 10 B");
    fireEvent.click(screen.getByRole("button", { name: "Delete 1 redundant copy → Recycle Bin" }));
    expect(props.onAskDelete.mock.calls[0]![0]).toEqual([
      { path: "/m/c", keptPath: "/m/a", size: 10, mtime: "17" },
    ]);
  });

  it("shows a hard link as another name of its member; its names go together", () => {
    const set = hostSet(["/m/a", "/m/b"], 10);
    set.members[1]!.otherNames = ["/m/b-link"];
    const props = { onBack: vi.fn(), onAskDelete: vi.fn(), onError: vi.fn() };
    const results = ["/m/a", "/m/b", "/m/b-link"].map((p) => rec(p, "AAAAAAAA", 10));
    const view = render(
      <DuplicatesView sets={[set]} results={results} units="decimal" {...props} />,
    );
    expect(view.container.querySelectorAll(".drow")).toHaveLength(2);
    expect(view.container.querySelector(".dalso")!.textContent).toBe("also named /m/b-link");
    expect(summary(view.container)).toBe("1 duplicate set · 2 redundant files · reclaims 10 B");
  });
});

describe("DuplicateDeleteDialog", () => {
  it.each([
    ["decimal", "1.20 GB"],
    ["binary", "1.12 GiB"],
  ] as const)("writes the freed size in %s units", (units, size) => {
    const view = render(
      <DuplicateDeleteDialog
        count={1}
        bytes={1_200_000_000}
        units={units}
        onClose={vi.fn()}
        onConfirm={vi.fn()}
      />,
    );
    expect(view.container.querySelector(".modal-text b:last-of-type")!.textContent).toBe(size);
  });

  it("asks with the count and size, and closes on Cancel, × and the backdrop", () => {
    const onClose = vi.fn();
    const onConfirm = vi.fn();
    const view = render(
      <DuplicateDeleteDialog
        count={2}
        bytes={1_200_000_000}
        units="decimal"
        onClose={onClose}
        onConfirm={onConfirm}
      />,
    );
    expect(view.container.querySelector(".modal-body")!.textContent).toBe(
      'Send 2 redundant copies to the Recycle Bin, reclaiming 1.20 GB? The copy you marked "keep" in each set stays. You can restore anything from the Recycle Bin. Each copy is checked against the kept one first; a copy that no longer matches stays.',
    );
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.mouseDown(view.container.querySelector(".modal-backdrop")!);
    fireEvent.mouseDown(view.container.querySelector(".modal")!);
    expect(onClose).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole("button", { name: "Delete 2 to Recycle Bin" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });
});

describe("trashDuplicates", () => {
  const del = (path: string) => ({ path, keptPath: "/m/keep", size: 5, mtime: "17" });

  it("checks and trashes one copy at a time, drops those that went and names each that stayed", async () => {
    const store = new AppStore(defaultSettings("id"));
    store.replaceResults([
      rec("/m/keep", "AAAAAAAA", 5),
      rec("/m/x", "AAAAAAAA", 5),
      rec("/m/y", "AAAAAAAA", 5),
      rec("/m/z", "AAAAAAAA", 5),
    ]);
    store.select(0);
    let inFlight = 0;
    const bars: (string | null)[] = [];
    store.subscribe(() => {
      const p = store.state.crcProgress;
      bars.push(p ? `${p.checking ? "checking" : "hashing"} ${p.done}/${p.total}` : null);
    });
    mock = installMockBridge({
      trash_duplicate: async ({ path }: { path: string }) => {
        expect(++inFlight).toBe(1);
        await Promise.resolve();
        inFlight--;
        if (path === "/m/y") throw new Error("changed since it was hashed");
        return null;
      },
    });
    await trashDuplicates([del("/m/x"), del("/m/y"), del("/m/x"), del("/m/z")], store);
    expect(mock.callsOf("trash_duplicate")).toEqual(
      ["/m/x", "/m/y", "/m/z"].map((path) => ({ ...del(path), compareBytes: true })),
    );
    expect(store.state.results.map((r) => r.path)).toEqual(["/m/keep", "/m/y"]);
    expect(store.state.selected).toBeNull();
    expect(store.state.stayedCopies).toEqual([
      { path: "/m/y", reason: "changed since it was hashed" },
    ]);
    expect(store.state.crcProgress).toBeNull();
    expect(bars).toContain("checking 1/3");
    expect(store.state.errorText).toBe("");
  });

  it("passes the byte comparison setting and stops at Cancel", async () => {
    const store = new AppStore({ ...defaultSettings("id"), verifyBytes: false });
    store.replaceResults([
      rec("/m/keep", "AAAAAAAA", 5),
      rec("/m/a", "AAAAAAAA", 5),
      rec("/m/b", "AAAAAAAA", 5),
    ]);
    mock = installMockBridge({
      trash_duplicate: () => {
        cancelRun("trash");
        throw new Error("the check was cancelled");
      },
      cancel_trash_duplicate: () => null,
    });
    await trashDuplicates([del("/m/a"), del("/m/b")], store);
    expect(mock.callsOf("trash_duplicate")).toEqual([{ ...del("/m/a"), compareBytes: false }]);
    expect(mock.callsOf("cancel_trash_duplicate")).toHaveLength(1);
    expect(store.state.results).toHaveLength(3);
  });
});

describe("stayed copies report", () => {
  it("names the first ten with their reasons, then how many more", () => {
    const stayed = Array.from({ length: 12 }, (_, i) => ({
      path: `/m/c${i}.mkv`,
      reason: i === 0 ? "the kept copy is missing" : "differs from the kept copy",
    }));
    const lines = stayedLines(stayed);
    expect(lines).toHaveLength(11);
    expect(lines[0]).toBe("/m/c0.mkv — the kept copy is missing");
    expect(lines[10]).toBe("and 2 more");
    const { view } = renderViewWith({ stayed });
    const panel = screen.getByRole("status", { name: "Copies that stayed" });
    expect(panel.querySelector("b")!.textContent).toBe("12 copies stayed:");
    expect(panel.querySelectorAll("li")).toHaveLength(11);
    view.unmount();
  });

  it("offers the keep rules and reports a change", () => {
    const onKeepRule = vi.fn();
    const paths = ["/m/clip (1).mp4", "/m/clip.mp4"];
    renderViewWith({
      sets: [hostSet(paths, 9, { original: "/m/clip.mp4" })],
      results: paths.map((p) => rec(p, "AAAAAAAA", 9)),
      keepRule: "original",
      onKeepRule,
    });
    const rows = [...document.querySelectorAll(".drow")];
    expect(rows.map((r) => r.querySelector(".dkeep")!.textContent)).toEqual(["delete", "keep"]);
    const select = screen.getByRole("combobox", { name: "Keep" }) as HTMLSelectElement;
    expect([...select.options].map((o) => o.text)).toEqual([
      "First in path order",
      "Original name",
      "Shortest path",
      "Oldest",
      "Newest",
    ]);
    fireEvent.change(select, { target: { value: "newest" } });
    expect(onKeepRule).toHaveBeenCalledWith("newest");
  });
});
