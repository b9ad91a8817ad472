import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "./bridge_mock";
import { trashDuplicates } from "./duplicates/DuplicateDeleteDialog";
import { planDeletion } from "./duplicates/sets";
import { hostSet } from "./duplicates/test_record";
import { trashRecords } from "./rowActions/many";
import { defaultSettings } from "./settings";
import { AppStore } from "./store";
import { record } from "./test_records";
import { TrashNoteBar } from "./undo";
import { StoreContext } from "./use_store";

let mock: MockBridge;
let inTrash: Set<string>;
let onDisk: Set<string>;
beforeEach(() => {
  // A trash that remembers what went, and a folder where a name can come back meanwhile.
  inTrash = new Set();
  onDisk = new Set();
  const move = (from: Set<string>, to: Set<string>, path: string, why: string) => {
    if (!from.delete(path)) throw new Error(why);
    to.add(path);
    return null;
  };
  mock = installMockBridge({
    trash_file: ({ path }: { path: string }) => move(onDisk, inTrash, path, "gone"),
    trash_duplicate: ({ path }: { path: string }) => move(onDisk, inTrash, path, "gone"),
    restore_from_trash: ({ path }: { path: string }) => {
      if (onDisk.has(path))
        throw new Error(
          `"${path.split("/").pop()}" stays in the trash: a file of that name is back in its folder.`,
        );
      return move(inTrash, onDisk, path, "no longer in the trash");
    },
  });
});
afterEach(() => {
  cleanup();
  mock.restore();
});

function withFiles(...files: [string, number][]) {
  const store = new AppStore(defaultSettings("id"), async () => undefined);
  store.update({ results: files.map(([path, sizeBytes]) => record({ path, sizeBytes })) });
  for (const [path] of files) onDisk.add(path);
  render(
    <StoreContext.Provider value={store}>
      <TrashNoteBar units="decimal" />
    </StoreContext.Provider>,
  );
  return store;
}

const note = () => document.querySelector(".trashnote")?.textContent ?? null;
const paths = (store: AppStore) => store.state.results.map((r) => r.path).sort();

describe("the summary of a move to the trash, and Undo", () => {
  it("sums what went, and Undo puts every file and row back", async () => {
    const store = withFiles(["/m/a", 200_000], ["/m/b", 88_890], ["/m/c", 5]);
    await act(() => trashRecords(store, [0, 1]));
    expect(note()).toBe("Moved 2 files (288.89 KB) to the Recycle Bin.Undo×");
    expect(paths(store)).toEqual(["/m/c"]);
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(note()).toBe("Put back 2 files.×"));
    expect(mock.callsOf("restore_from_trash")).toEqual([{ path: "/m/a" }, { path: "/m/b" }]);
    expect(paths(store)).toEqual(["/m/a", "/m/b", "/m/c"]);
    expect([...onDisk].sort()).toEqual(["/m/a", "/m/b", "/m/c"]);
    // Once done, Undo is gone: a second one cannot bring back anything twice.
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
  });

  it("says which file stayed because a file of that name came back meanwhile", async () => {
    const store = withFiles(["/m/a", 1], ["/m/b", 1]);
    await act(() => trashRecords(store, [0, 1]));
    onDisk.add("/m/b"); // a new file under the old name
    fireEvent.keyDown(document.body, { key: "z", ctrlKey: true });
    await waitFor(() => expect(note()).toMatch(/^Put back 1 of 2 files\./));
    expect([...document.querySelectorAll(".trashstayed li")].map((li) => li.textContent)).toEqual([
      '/m/b — "b" stays in the trash: a file of that name is back in its folder.',
    ]);
    expect(inTrash).toEqual(new Set(["/m/b"]));
    // Only the row of the file that came back returns.
    expect(paths(store)).toEqual(["/m/a"]);
  });

  it("counts a hard-linked copy once, and brings back both its names", async () => {
    const set = hostSet(["/m/keep", "/m/copy"], 1000);
    set.members[1]!.otherNames = ["/m/copy-link"];
    const store = withFiles(["/m/keep", 1000], ["/m/copy", 1000], ["/m/copy-link", 1000]);
    await act(() => trashDuplicates(planDeletion([set], {}).deletions, store));
    expect(note()).toBe("Moved 2 files (1.00 KB) to the Recycle Bin.Undo×");
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await waitFor(() => expect(note()).toBe("Put back 2 files.×"));
    expect(paths(store)).toEqual(["/m/copy", "/m/copy-link", "/m/keep"]);
  });

  it("leaves Ctrl+Z to a text field", async () => {
    const store = withFiles(["/m/a", 1]);
    await act(() => trashRecords(store, [0]));
    const field = document.body.appendChild(document.createElement("input"));
    fireEvent.keyDown(field, { key: "z", ctrlKey: true });
    expect(mock.callsOf("restore_from_trash")).toEqual([]);
    field.remove();
  });
});
