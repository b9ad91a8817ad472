import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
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
import type { DuplicatePlan } from "./sets";

/** A plan of `n` copies in as many sets that frees `bytes`. */
function planOf(n: number, bytes: number): DuplicatePlan {
  const deletions = Array.from({ length: n }, (_, i) => ({
    path: `/m/c${i}`,
    keptPath: "/m/k",
    size: bytes / n,
    mtime: "17",
    file: i,
  }));
  return { deletions, totalWaste: bytes, bytes, files: n, touched: n, skipped: 0 };
}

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
    screen.getByRole("button", { name: "Delete 1 redundant copy to Recycle Bin" });
    const head = view.container.querySelector(".dgrouphead")!.textContent;
    expect(head).toBe("AAAAAAAA· 2 copies· 100.00 MB each· wastes 100.00 MBKeep all");
  });

  it("moves the delete tag and strike-through when another copy is kept; counts stay", () => {
    const { view, onAskDelete } = renderView(["/m/1.mkv", "/m/2.mkv", "/m/3.mkv"], 10);
    const rows = () => [...view.container.querySelectorAll(".drow")];
    const tags = () => rows().map((r) => r.querySelector(".dkeep")!.textContent);
    expect(tags()).toEqual(["keep", "delete", "delete"]);
    fireEvent.click(
      within(rows()[1] as HTMLElement).getByRole("button", { name: "Keep only this" }),
    );
    expect(tags()).toEqual(["delete", "keep", "delete"]);
    expect(rows().map((r) => r.querySelector(".dpath")!.classList.contains("struck"))).toEqual([
      true,
      false,
      true,
    ]);
    expect(summary(view.container)).toBe("1 duplicate set · 2 redundant files · reclaims 20 B");
    fireEvent.click(
      screen.getByRole("button", { name: "Delete 2 redundant copies to Recycle Bin" }),
    );
    const plan = onAskDelete.mock.calls[0]![0] as DuplicatePlan;
    expect(plan.deletions.map((d) => d.path)).toEqual(["/m/1.mkv", "/m/3.mkv"]);
    expect(plan.bytes).toBe(20);
    // A second copy kept with its check box: one goes, and the sum says so.
    fireEvent.click(rows()[2]!.querySelector("input")!);
    expect(tags()).toEqual(["delete", "keep", "keep"]);
    expect(summary(view.container)).toBe("1 duplicate set · 1 redundant file · reclaims 10 B");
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
    fireEvent.click(screen.getAllByRole("button", { name: "Show in Explorer" })[0]!);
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
    fireEvent.click(screen.getByRole("button", { name: "Delete 1 redundant copy to Recycle Bin" }));
    expect(props.onAskDelete.mock.calls[0]![0].deletions).toEqual([
      { path: "/m/c", keptPath: "/m/a", size: 10, mtime: "17", file: 0 },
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
    expect(summary(view.container)).toBe("1 duplicate set · 1 redundant file · reclaims 10 B");
  });
});

describe("DuplicateDeleteDialog", () => {
  it.each([
    ["decimal", "1.20 GB"],
    ["binary", "1.12 GiB"],
  ] as const)("writes the freed size in %s units", (units, size) => {
    const view = render(
      <DuplicateDeleteDialog
        plan={planOf(1, 1_200_000_000)}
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
        plan={{ ...planOf(2, 1_200_000_000), touched: 1, skipped: 1 }}
        reference="/archive"
        units="decimal"
        onClose={onClose}
        onConfirm={onConfirm}
      />,
    );
    expect(view.container.querySelector(".modal-body")!.textContent).toBe(
      "Move 2 redundant copies from 1 set to the Recycle Bin, freeing 1.20 GB? 1 set stays as it is. Files in /archive stay. Each copy is checked against a kept one first; a copy that no longer matches stays. You can put them back with Undo./m/c0/m/c1",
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

describe("the sets list", () => {
  /** `n` sets of two or three copies of 10 bytes. */
  const manySets = (n: number) =>
    Array.from({ length: n }, (_, i) =>
      hostSet(
        Array.from({ length: 2 + (i % 2) }, (_, k) => `/m/${i}/${k}`),
        10,
        {},
        i.toString(16).toUpperCase().padStart(8, "0"),
      ),
    );
  const view = (sets: ReturnType<typeof manySets>, over = {}) => {
    const props = { onBack: vi.fn(), onAskDelete: vi.fn(), onError: vi.fn() };
    const results = sets.flatMap((s) => s.members.map((m) => rec(m.path, s.crc, 10)));
    render(<DuplicatesView sets={sets} results={results} units="decimal" {...props} {...over} />);
    return props;
  };
  const list = () => screen.getByRole("grid", { name: "Duplicate sets" });
  const active = () => document.getElementById(list().getAttribute("aria-activedescendant")!)!;
  const key = (k: string, init: KeyboardEventInit = {}) =>
    fireEvent.keyDown(list(), { key: k, ...init });

  it("draws only the sets in view of 10,000, and reaches the last from the keyboard", () => {
    view(manySets(10_000));
    expect(document.querySelectorAll(".dgroup").length).toBeLessThan(40);
    expect(list().getAttribute("aria-rowcount")).toBe(String(10_000 + 25_000));
    // One Tab stop: nothing else in the list takes the focus.
    expect([...list().querySelectorAll("[tabindex='0'], input:not([tabindex='-1'])")]).toEqual([]);
    key("End");
    expect(active().textContent).toContain("/m/9999/2");
    expect(document.querySelector(".dgroup .dcrc")!.textContent).not.toBe("00000000");
    key("Home");
    expect(active().textContent).toContain("00000000");
  });

  it("moves between members and sets with the arrows, Ctrl from set to set", () => {
    view(manySets(3));
    expect(active().textContent).toContain("00000000");
    key("ArrowDown");
    expect(active().textContent).toContain("/m/0/0");
    key("ArrowDown");
    key("ArrowDown");
    expect(active().textContent).toContain("00000001");
    key("ArrowUp");
    expect(active().textContent).toContain("/m/0/1");
    key("ArrowDown", { ctrlKey: true });
    key("ArrowDown", { ctrlKey: true });
    expect(active().textContent).toContain("00000002");
    key("ArrowUp", { ctrlKey: true });
    expect(active().textContent).toContain("00000001");
  });

  it("keeps this one (Enter), several (Space), all (Space on the head); one copy always stays", () => {
    const props = view(manySets(1));
    const tags = () => [...document.querySelectorAll(".dkeep")].map((t) => t.textContent);
    key("ArrowDown");
    key("ArrowDown");
    key("Enter");
    expect(tags()).toEqual(["delete", "keep"]);
    // Space on the only kept copy: it stays kept, nothing would be left.
    key(" ");
    expect(tags()).toEqual(["delete", "keep"]);
    key("ArrowUp");
    key(" ");
    expect(tags()).toEqual(["keep", "keep"]);
    expect(screen.getByRole("button", { name: /redundant/ }).hasAttribute("disabled")).toBe(true);
    key(" ");
    expect(tags()).toEqual(["delete", "keep"]);
    key("ArrowUp");
    key(" "); // the head: keep all
    expect(tags()).toEqual(["keep", "keep"]);
    expect(screen.getByRole("button", { name: "Keep all" }).getAttribute("aria-pressed")).toBe(
      "true",
    );
    key("Enter"); // again: back to the rule
    expect(tags()).toEqual(["keep", "delete"]);
    expect(props.onAskDelete).not.toHaveBeenCalled();
  });

  it("keeps the files of the reference folder and marks them", () => {
    const sets = [hostSet(["/a/x", "/ref/x"], 10)];
    const onReference = vi.fn();
    view(sets, { reference: "/ref", onReference });
    const rows = [...document.querySelectorAll(".drow")];
    expect(rows.map((r) => r.querySelector(".dkeep")!.textContent)).toEqual(["delete", "keep"]);
    expect(rows[1]!.querySelector(".dref")!.textContent).toBe("reference");
    expect((rows[1]!.querySelector("input") as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Reference: ref" }));
    expect(onReference).toHaveBeenCalledWith(null);
    fireEvent.click(screen.getByRole("button", { name: "No reference folder" }));
    expect(onReference).toHaveBeenCalledWith("");
  });
});
