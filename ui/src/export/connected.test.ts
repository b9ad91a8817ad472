import { afterEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "../bridge_mock";
import { makeRecord } from "../duplicates/test_record";
import { defaultSettings } from "../settings";
import { AppStore } from "../store";
import { runExport } from "./connected";

let mock: MockBridge;
afterEach(() => mock.restore());

function storeWith() {
  const store = new AppStore(defaultSettings("id"));
  store.replaceResults([
    makeRecord({ path: "/m/small.mkv", sizeBytes: 1000 }),
    makeRecord({ path: "/m/big.mkv", sizeBytes: 5000 }),
  ]);
  store.update({ openMenu: "export" });
  store.setSettings({ visible: ["size", "name"], sortKey: "size", sortDir: -1 });
  return store;
}

describe("runExport", () => {
  it("writes the CSV of the shown columns in display order to the chosen file", async () => {
    mock = installMockBridge({
      save_settings: () => null,
      "shell:save_dialog": () => "/out/x.csv",
      save_text: () => null,
    });
    const store = storeWith();
    await runExport(store, "csv");
    expect(store.state.openMenu).toBe("");
    expect(mock.callsOf("shell:save_dialog")).toEqual([
      {
        title: "Export results",
        defaultName: "kestrova-export.csv",
        filters: [{ name: "CSV", extensions: ["csv"] }],
      },
    ]);
    expect(mock.callsOf("save_text")).toEqual([
      { path: "/out/x.csv", contents: "File,Size\r\nbig.mkv,5.00 KB\r\nsmall.mkv,1.00 KB" },
    ]);
  });

  it("writes JSON largest first, and nothing when the dialog is cancelled", async () => {
    let answer: string | null = "/out/x.json";
    mock = installMockBridge({
      save_settings: () => null,
      "shell:save_dialog": () => answer,
      save_text: () => null,
    });
    const store = storeWith();
    await runExport(store, "json");
    expect(mock.callsOf("shell:save_dialog")[0].defaultName).toBe("kestrova-export.json");
    expect(mock.callsOf("shell:save_dialog")[0].filters).toEqual([
      { name: "JSON", extensions: ["json"] },
    ]);
    const written = JSON.parse(mock.callsOf("save_text")[0].contents);
    expect(written.map((r: { path: string }) => r.path)).toEqual(["/m/big.mkv", "/m/small.mkv"]);
    answer = null;
    await runExport(store, "json");
    expect(mock.callsOf("save_text")).toHaveLength(1);
    expect(store.state.errorText).toBe("");
  });

  it("puts a failed write into the banner", async () => {
    mock = installMockBridge({
      save_settings: () => null,
      "shell:save_dialog": () => "/nope/x.csv",
      save_text: ({ path }: { path: string }) => {
        throw new Error(`Could not write ${path}: No such file or directory (os error 2)`);
      },
    });
    const store = storeWith();
    await runExport(store, "csv");
    expect(store.state.errorText).toBe(
      "Could not write /nope/x.csv: No such file or directory (os error 2)",
    );
  });
});
