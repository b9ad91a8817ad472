import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "../bridge_mock";
import { k_reset_visible } from "../columns";
import { defaultSettings } from "../settings";
import { AppStore } from "../store";
import { StoreContext } from "../use_store";
import { OptionsLayer } from "./OptionsLayer";

let mock: MockBridge;
let store: AppStore;

beforeEach(() => {
  mock = installMockBridge({ save_settings: () => null });
  store = new AppStore(defaultSettings("id"));
  store.update({ version: "1.0.2", defaultExtensions: ["mkv", "mp4"] });
});
afterEach(() => {
  cleanup();
  mock.restore();
});

function show() {
  const view = render(
    <StoreContext.Provider value={store}>
      <OptionsLayer />
    </StoreContext.Provider>,
  );
  act(() => store.openOptions());
  return view;
}

const area = () => screen.queryByRole("textbox", { name: "File types" }) as HTMLTextAreaElement;
const typeInto = (el: HTMLElement, value: string) => fireEvent.input(el, { target: { value } });
const defaultsBox = () => screen.getByRole("checkbox", { name: "Use the default media types" });

describe("file types", () => {
  it("parses the typed text but keeps it as typed; reopening shows the clean list", () => {
    show();
    expect(area()).toBeNull();
    fireEvent.click(defaultsBox());
    expect(store.state.settings.extensions).toEqual(["mkv", "mp4"]);
    expect(area().value).toBe("mkv mp4");
    typeInto(area(), "MP4, .MKV  avi");
    expect(store.state.settings.extensions).toEqual(["mp4", "mkv", "avi"]);
    expect(area().value).toBe("MP4, .MKV  avi");
    typeInto(area(), "mp4 ");
    expect(area().value).toBe("mp4 ");
    typeInto(area(), "");
    expect(store.state.settings.extensions).toEqual([]);
    expect((defaultsBox() as HTMLInputElement).checked).toBe(false);
    typeInto(area(), "MP4, .MKV  avi");
    act(() => store.closeOptions());
    act(() => store.openOptions());
    expect(area().value).toBe("mp4 mkv avi");
    fireEvent.click(defaultsBox());
    expect(store.state.settings.extensions).toBeNull();
    expect(area()).toBeNull();
  });

  it("offers an empty list when the defaults could not be fetched", () => {
    store.update({ defaultExtensions: [] });
    show();
    fireEvent.click(defaultsBox());
    expect(area().value).toBe("");
    expect(store.state.settings.extensions).toEqual([]);
  });
});

describe("settings", () => {
  it("follows the slider and the lists at once, and saves each change", () => {
    show();
    fireEvent.input(screen.getByRole("slider"), { target: { value: "16" } });
    screen.getByText("Files analyzed at once: 16");
    const [limit, theme, units, dbl] = screen.getAllByRole("combobox") as HTMLSelectElement[];
    expect(limit!.value).toBe("");
    fireEvent.change(limit!, { target: { value: "300" } });
    fireEvent.change(theme!, { target: { value: "light" } });
    fireEvent.change(units!, { target: { value: "binary" } });
    fireEvent.change(dbl!, { target: { value: "details" } });
    fireEvent.click(screen.getByRole("checkbox", { name: /Thorough parsing/ }));
    expect(store.state.settings).toMatchObject({
      concurrency: 16,
      theme: "light",
      binaryUnits: true,
      doubleClick: "details",
      thorough: true,
      timeLimit: 300,
    });
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    const saved = JSON.parse(mock.callsOf("save_settings").at(-1).json);
    expect(saved).toMatchObject({
      concurrency: 16,
      theme: "light",
      doubleClick: "details",
      timeLimit: 300,
    });
    fireEvent.change(limit!, { target: { value: "" } });
    expect(store.state.settings.timeLimit).toBeNull();
    fireEvent.change(theme!, { target: { value: "auto" } });
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
  });

  it("remembers results by default; the option is saved and the cache can be forgotten", async () => {
    show();
    const box = screen.getByRole("checkbox", { name: /Remember analysis results/ });
    expect((box as HTMLInputElement).checked).toBe(true);
    fireEvent.click(box);
    expect(store.state.settings.remember).toBe(false);
    expect(JSON.parse(mock.callsOf("save_settings").at(-1).json)).toMatchObject({
      remember: false,
    });
    mock.handlers.forget_results = () => null;
    fireEvent.click(screen.getByRole("button", { name: "Forget remembered results" }));
    expect(mock.callsOf("forget_results")).toHaveLength(1);
    await screen.findByText("Remembered results forgotten.");
  });

  it("resets only the layout and closes", () => {
    store.setSettings({
      widths: { name: 500 },
      visible: ["name"],
      autoFit: false,
      sortKey: "size",
      sortDir: -1,
      theme: "dark",
    });
    show();
    fireEvent.click(screen.getByRole("button", { name: "Reset window & layout" }));
    expect(store.state.optionsOpen).toBe(false);
    expect(store.state.settings).toMatchObject({
      widths: {},
      visible: k_reset_visible,
      autoFit: true,
      sortKey: "name",
      sortDir: 1,
      theme: "dark",
    });
  });
});

describe("updates", () => {
  const status = () => screen.getByRole("heading", { name: "Updates" }).nextElementSibling!;

  it("checks on request and offers the download", async () => {
    mock.handlers.check_for_update = () => '{"version":"1.1.0","url":"https://kestrova.app/dl"}';
    mock.handlers["shell:open_url"] = () => null;
    show();
    expect(status().textContent).toContain("You're on v1.0.2.");
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await screen.findByText("Version 1.1.0 is available.");
    fireEvent.click(screen.getByRole("button", { name: "Download update" }));
    await waitFor(() =>
      expect(mock.callsOf("shell:open_url")).toEqual([{ url: "https://kestrova.app/dl" }]),
    );
  });

  it.each([
    ["idle", "You're on v1.0.2."],
    ["checking", "Checking..."],
    ["current", "You're on the latest version."],
    ["error", "Couldn't check right now. Try again later."],
  ] as const)("shows %s as %j", (checkState, text) => {
    store.update({ checkState });
    show();
    expect(status().textContent).toContain(text);
    const button = screen.getByRole("button", { name: "Check for updates" });
    // Marked, not disabled: the button keeps the keyboard focus while the check runs.
    expect(button.getAttribute("aria-disabled")).toBe(String(checkState === "checking"));
    fireEvent.click(button);
    expect(mock.callsOf("check_for_update")).toHaveLength(checkState === "checking" ? 0 : 1);
  });

  it("with the version unknown reads v? and checks nothing", () => {
    store.update({ version: "" });
    show();
    expect(status().textContent).toContain("You're on v?.");
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(mock.callsOf("check_for_update")).toEqual([]);
  });
});

describe("about", () => {
  it("names the version, opens the product page and the notices", async () => {
    mock.handlers["shell:open_url"] = () => null;
    mock.handlers.open_notices = () => {
      throw new Error("Notices file not found.");
    };
    show();
    screen.getByText(/Kestrova v1\.0\.2 is a free, modern/);
    fireEvent.click(screen.getByRole("button", { name: "kestrova.app" }));
    fireEvent.click(screen.getByRole("button", { name: "MediaInfo" }));
    fireEvent.click(screen.getByRole("button", { name: "Third-party licenses" }));
    await waitFor(() => expect(mock.callsOf("open_notices")).toHaveLength(1));
    expect(mock.callsOf("shell:open_url").map((a) => a.url)).toEqual([
      "https://kestrova.app/kestrova",
      "https://mediaarea.net/en/MediaInfo",
    ]);
    expect(store.state.errorText).toBe("");
  });

  it("closes on Done, × and the backdrop", () => {
    const view = show();
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(store.state.optionsOpen).toBe(false);
    act(() => store.openOptions());
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(store.state.optionsOpen).toBe(false);
    act(() => store.openOptions());
    fireEvent.mouseDown(view.container.querySelector(".modal-backdrop")!);
    expect(store.state.optionsOpen).toBe(false);
  });
});
