import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "./app";
import { detailsText } from "./format";
import { installMockBridge, type MockBridge } from "./bridge_mock";
import { loadSettings } from "./startup";
import { AppStore } from "./store";
import { audio, record, subtitle, video } from "./test_records";
import type { MediaRecord } from "./record";

let mock: MockBridge;
let saved: string[];
beforeEach(() => {
  saved = [];
  mock = installMockBridge({
    load_settings: () => "null",
    save_settings: ({ json }) => void saved.push(json),
    media_extensions: () => ["mkv", "mp4"],
    "shell:version": () => "1.0.2",
    "shell:set_title": () => null,
    "shell:open_url": () => null,
  });
});
afterEach(() => {
  cleanup();
  mock.restore();
  document.documentElement.removeAttribute("data-theme");
});

async function start(results: MediaRecord[] = []) {
  const store = new AppStore(await loadSettings(), async () => undefined);
  store.update({ results });
  render(<App store={store} />);
  await waitFor(() => expect(store.state.version).toBe("1.0.2"));
  return store;
}

const rowTexts = () =>
  screen
    .queryAllByRole("row")
    .slice(1)
    .map((r) => within(r).getAllByRole("gridcell")[0]!.textContent);

describe("start-up", () => {
  it("saves new settings with an install id, sets the title and reads the default types", async () => {
    const store = await start();
    expect(mock.callsOf("shell:set_title")).toEqual([{ title: "Kestrova v1.0.2" }]);
    expect(store.state.defaultExtensions).toEqual(["mkv", "mp4"]);
    const first = JSON.parse(saved[0]!);
    expect(Object.keys(first)).toHaveLength(21);
    expect(first.installId).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
    expect(
      screen.getByText("Scan a folder, or drag files or a folder onto this window."),
    ).toBeTruthy();
  });

  it("keeps a stored install id and applies the stored theme", async () => {
    mock.handlers.load_settings = () => '{"installId":"kept","theme":"light"}';
    await start();
    expect(JSON.parse(saved[0]!).installId).toBe("kept");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });

  it("sets and removes the theme attribute and saves at once", async () => {
    const store = await start();
    const root = document.documentElement;
    expect(root.hasAttribute("data-theme")).toBe(false);
    store.setSettings({ theme: "light" });
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(JSON.parse(saved.at(-1)!).theme).toBe("light");
    store.setSettings({ theme: "auto" });
    expect(root.hasAttribute("data-theme")).toBe(false);
  });

  it("keeps going when the host cannot give settings, version or types", async () => {
    for (const c of ["load_settings", "shell:version", "media_extensions", "save_settings"])
      mock.handlers[c] = () => {
        throw new Error("no");
      };
    const store = new AppStore(await loadSettings(), async () => undefined);
    render(<App store={store} />);
    await waitFor(() => expect(mock.callsOf("save_settings")).toHaveLength(1));
    expect(store.state.version).toBe("");
    expect(mock.callsOf("shell:set_title")).toEqual([]);
  });
});

describe("main view", () => {
  const recs = [
    record({ fileName: "b.mkv", durationMs: 65_000, sizeBytes: 2_000_000 }),
    record({ fileName: "A.mp4", durationMs: 0, sizeBytes: 1_000 }),
    record({ fileName: "c.avi", durationMs: 5_000, sizeBytes: 3 }),
  ];

  it("shows rows and the count, and sorts on header clicks", async () => {
    const store = await start(recs);
    expect(screen.getByText("3 file(s)")).toBeTruthy();
    expect(rowTexts()).toEqual(["A.mp4", "b.mkv", "c.avi"]);
    const header = (name: string) => screen.getByRole("columnheader", { name });
    expect(header("File").textContent).toBe("File ▲");
    expect(header("File").getAttribute("aria-sort")).toBe("ascending");
    const length = () => header("Length");
    expect(length().getAttribute("aria-sort")).toBe("none");
    fireEvent.click(length());
    expect(length().textContent).toBe("Length ▲");
    expect(rowTexts()).toEqual(["A.mp4", "c.avi", "b.mkv"]);
    fireEvent.click(length());
    expect(length().textContent).toBe("Length ▼");
    expect(length().getAttribute("aria-sort")).toBe("descending");
    fireEvent.click(length());
    expect(length().textContent).toBe("Length ▲");
    expect(header("File").textContent).toBe("File");
    expect(header("File").getAttribute("aria-sort")).toBe("none");
    expect(JSON.parse(saved.at(-1)!)).toMatchObject({ sortKey: "dur", sortDir: 1 });
    expect(store.state.settings.sortKey).toBe("dur");
  });

  it("selects on click and shows the details; right-click selects and reports the position", async () => {
    const store = await start(recs);
    const row = screen.getAllByRole("row")[2]!; // b.mkv
    fireEvent.click(row);
    expect(store.state.selected).toBe(0);
    expect(screen.getByRole("region", { name: "General" })).toBeTruthy();
    const other = screen.getAllByRole("row")[3]!;
    const ev = fireEvent.contextMenu(other, { clientX: 40, clientY: 50 });
    expect(ev).toBe(false); // default menu suppressed
    expect(store.state.selected).toBe(2);
    expect(store.state.contextMenu).toEqual({ index: 2, x: 40, y: 50 });
  });

  it("writes sizes in the grid and the details in the units the settings choose", async () => {
    const store = await start(recs);
    store.setSettings({ visible: ["name", "size"] });
    store.select(0); // b.mkv, 2 000 000 bytes
    const sizeCell = () =>
      screen
        .getAllByRole("row")
        .map((r) => within(r).queryAllByRole("gridcell")[1]?.textContent)
        .filter(Boolean);
    const detailsSize = () =>
      within(screen.getByRole("region", { name: "General" })).getByText("Size").nextElementSibling!
        .textContent;
    await waitFor(() => expect(sizeCell()).toEqual(["1.00 KB", "2.00 MB", "3 B"]));
    expect(detailsSize()).toBe("2.00 MB");
    store.setSettings({ binaryUnits: true });
    await waitFor(() => expect(sizeCell()).toEqual(["1000 B", "1.91 MiB", "3 B"]));
    expect(detailsSize()).toBe("1.91 MiB");
  });

  it("opens one menu at a time and keeps the last visible column", async () => {
    const store = await start(recs);
    const cols = screen.getByRole("button", { name: "Columns ▾" });
    const exp = screen.getByRole("button", { name: "Export ▾" });
    fireEvent.click(cols);
    expect(screen.getByRole("menu", { name: "Columns" })).toBeTruthy();
    fireEvent.click(exp);
    expect(screen.queryByRole("menu", { name: "Columns" })).toBeNull();
    expect(screen.getByRole("menu", { name: "Export" })).toBeTruthy();
    fireEvent.click(exp);
    expect(store.state.openMenu).toBe("");

    store.setSettings({ visible: ["name", "size"] });
    fireEvent.click(cols);
    const box = (label: string) => screen.getByRole("menuitemcheckbox", { name: label });
    fireEvent.click(box("Size"));
    expect(store.state.settings.visible).toEqual(["name"]);
    fireEvent.click(box("File"));
    expect(box("File").getAttribute("aria-checked")).toBe("true");
    expect(store.state.settings.visible).toEqual(["name"]);
    fireEvent.click(box("CRC32"));
    expect(store.state.settings.visible).toEqual(["name", "crc"]);
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual([
      "File ▲",
      "CRC32",
    ]);
  });

  it("disables the job buttons and hides the count while scanning", async () => {
    const store = await start(recs);
    store.update({
      scanning: true,
      scanProgress: { phase: "scanning", done: 1, total: 4, file: "x.mkv" },
    });
    await waitFor(() => expect(screen.getByText("Analyzing 1 / 4")).toBeTruthy());
    for (const name of ["Scan folder", "Columns ▾", "Export ▾", "Find duplicates", "Options"])
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText("3 file(s)")).toBeNull();
    expect(screen.getByText("x.mkv")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeTruthy();
    store.update({ scanProgress: { phase: "finalizing", done: 4, total: 4, file: "" } });
    await waitFor(() => expect(screen.getByText("Building results (4 files)...")).toBeTruthy());
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(document.querySelector(".app")!.classList.contains("busy")).toBe(true);
  });

  it("dismisses the error banner on click", async () => {
    const store = await start(recs);
    store.setErrorText("Permission denied (os error 13)");
    const banner = await screen.findByRole("alert");
    expect(banner.title).toBe("Click to dismiss");
    fireEvent.click(banner);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("counts warnings and failures, and shows only the warned files while toggled", async () => {
    const store = await start([
      record({ fileName: "a.mkv", fileType: "Matroska" }),
      record({ fileName: "b.mkv", warnings: ["Not a media file"] }),
      record({ fileName: "c.mkv", fileType: "Matroska", warnings: ["Truncated"] }),
    ]);
    expect(screen.getByText("· 1 could not be analyzed")).toBeTruthy();
    const toggle = screen.getByRole("button", { name: "· 2 with warnings" });
    fireEvent.click(toggle);
    expect(store.state.warningsOnly).toBe(true);
    expect(rowTexts()).toEqual(["b.mkv", "c.mkv"]);
    fireEvent.click(toggle);
    expect(rowTexts()).toHaveLength(3);
  });

  it("shows the details with a divider that moves by keys and is remembered", async () => {
    const store = await start(recs);
    expect(screen.queryByRole("separator")).toBeNull();
    store.select(0);
    const divider = await screen.findByRole("separator");
    // jsdom windows are 1024 wide: the details sit below the grid.
    expect(divider.getAttribute("aria-orientation")).toBe("horizontal");
    expect(divider.getAttribute("aria-valuenow")).toBe("55");
    fireEvent.keyDown(divider, { key: "ArrowUp" });
    expect(store.state.settings.detailsBelow).toBeCloseTo(0.6);
    expect(JSON.parse(saved[saved.length - 1]!).detailsBelow).toBeCloseTo(0.6);
    for (let i = 0; i < 20; i++) fireEvent.keyDown(divider, { key: "ArrowDown" });
    expect(store.state.settings.detailsBelow).toBe(0.15);
    expect(store.state.settings.detailsBeside).toBe(0.36);
  });

  it("says how the last scan ended", async () => {
    const store = await start();
    store.update({ scanOutcome: "No media files were found in clips." });
    expect(
      (await screen.findByText("No media files were found in clips.")).getAttribute("role"),
    ).toBe("status");
    expect(screen.queryByText(/Scan a folder, or drag/)).toBeNull();
  });

  it("goes back from the duplicates view", async () => {
    const store = await start(recs);
    store.setView("duplicates");
    fireEvent.click(await screen.findByRole("button", { name: "← Back to all files" }));
    expect(store.state.view).toBe("all");
  });
});

describe("details panel", () => {
  const show = async (r: MediaRecord) => {
    const store = await start([r]);
    store.select(0);
    return await screen.findByRole("region", { name: "General" });
  };
  const cardTitles = () => screen.getAllByRole("region").map((c) => c.getAttribute("aria-label"));
  // "Copy details" leaves out nothing the panel shows (the link buttons aside).
  const expectCopiedHoldsThePanel = (rec: MediaRecord) => {
    const copied = detailsText(rec, "decimal");
    for (const value of document.querySelectorAll<HTMLElement>(".detail .kv .v")) {
      const text = [...value.childNodes]
        .filter((n) => !(n instanceof HTMLButtonElement))
        .map((n) => n.textContent)
        .join("")
        .trim()
        .replace(/ x /, "x");
      expect(copied, value.previousElementSibling?.textContent ?? "").toContain(text);
    }
  };
  const rows = (title: string) =>
    [...screen.getByRole("region", { name: title }).querySelectorAll(".kv")].map(
      (kv) => `${kv.querySelector(".k")!.textContent}=${kv.querySelector(".v")!.textContent}`,
    );

  it("shows the General card alone for a bare record, without the CRC", async () => {
    await show(record({ fileName: "a.bin", path: "/x/a.bin", crc: "ABCDEF01" }));
    expect(cardTitles()).toEqual(["General"]);
    expect(rows("General")).toEqual([
      "File=a.bin",
      "Path=/x/a.bin",
      "Container=-",
      "Size=-",
      "Duration=-",
      "Overall bitrate=-",
      "Modified=-",
    ]);
  });

  it("shows every card with its conditional rows, all of them in the copied details", async () => {
    const rec = record({
      drm: true,
      title: "The Long Walk",
      comment: "note",
      video: video({
        codecFriendly: "H.264",
        codecUrl: "https://example.org/h264",
        hdrFormat: "HDR10",
      }),
      audio: [
        audio({ language: "en", bitrateMode: "CBR" }),
        audio({ codec: "", channels: 6, sampleRate: 0, bitrate: 0 }),
      ],
      subtitles: [
        subtitle({ codec: "UTF-8", language: "en", title: "Commentary" }),
        subtitle({ codec: "", language: "", title: "" }),
      ],
      warnings: ["MediaInfo returned no tracks for this file."],
    });
    await show(rec);
    expect(cardTitles()).toEqual(["General", "Video", "Audio (2)", "Subtitles (2)", "Warnings"]);
    expect(rows("General").slice(-3)).toEqual(["DRM=Yes", "Title=The Long Walk", "Comment=note"]);
    expect(rows("Video")).toEqual([
      "Codec=H.264 About H.264",
      "Codec ID=avc1",
      "Resolution=1920 x 1080",
      "Aspect=16:9",
      "Frame rate=30.000 fps",
      "Bit depth=8-bit",
      "HDR=HDR10",
      "Bitrate=23.98 Mbps",
    ]);
    expect(rows("Audio (2)")).toEqual([
      "Stream 1=AAC (en)",
      "Details=2 ch, 48.0 kHz, 192 kbps CBR",
      "Stream 2=?",
      "Details=6 ch, -",
    ]);
    expect(rows("Subtitles (2)")).toEqual(["Track 1=UTF-8 (en) - Commentary", "Track 2=?"]);
    const link = screen.getByRole("button", { name: "About H.264" });
    expect(link.title).toBe("https://example.org/h264");
    fireEvent.click(link);
    expect(mock.callsOf("shell:open_url")).toEqual([{ url: "https://example.org/h264" }]);

    expectCopiedHoldsThePanel(rec);
  });

  it("shows every video track, the delivery fields and the flags, all in the copied details", async () => {
    const first = video({
      codecFriendly: "H.264",
      profile: "High 4:2:2@L4.1",
      chroma: "4:2:2",
      scanType: "Interlaced TFF",
      standard: "PAL",
      colour: {
        primaries: "BT.2020",
        transfer: "PQ",
        matrix: "BT.2020 non-constant",
        range: "Limited",
      },
      hdrFormat: "Dolby Vision 8.1 (HDR10-compatible)",
      bitDepth: 10,
    });
    const rec = record({
      chapters: 12,
      timecode: "01:00:00:00",
      coverArt: true,
      video: first,
      videoTracks: [first, video({ codecFriendly: "H.264", width: 640, height: 360 })],
      audio: [
        audio({
          channels: 6,
          bitDepth: 24,
          channelLayout: "L R C LFE Ls Rs",
          objectAudio: "Atmos",
          title: "Main mix",
          default: true,
        }),
      ],
      subtitles: [
        subtitle({
          codec: "UTF-8",
          codecFriendly: "SubRip",
          language: "en",
          title: "Signs",
          default: true,
          forced: true,
        }),
        subtitle({ codec: "S_TEXT/WEBVTT", forced: true }),
      ],
    });
    await show(rec);
    expect(cardTitles()).toEqual(["General", "Video (2)", "Audio (1)", "Subtitles (2)"]);
    expect(rows("General").slice(-3)).toEqual([
      "Chapters=12",
      "Timecode=01:00:00:00",
      "Cover art=Yes",
    ]);
    expect(rows("Video (2)")).toEqual([
      "Codec=H.264",
      "Codec ID=avc1",
      "Profile=High 4:2:2@L4.1",
      "Resolution=1920 x 1080",
      "Aspect=16:9",
      "Frame rate=30.000 fps",
      "Scan type=Interlaced TFF",
      "Standard=PAL",
      "Bit depth=10-bit",
      "Chroma=4:2:2",
      "Colour=BT.2020 / PQ / BT.2020 non-constant, Limited range",
      "HDR=Dolby Vision 8.1 (HDR10-compatible)",
      "Bitrate=23.98 Mbps",
      "Codec=H.264",
      "Codec ID=avc1",
      "Resolution=640 x 360",
      "Aspect=16:9",
      "Frame rate=30.000 fps",
      "Bit depth=8-bit",
      "Bitrate=23.98 Mbps",
    ]);
    expect(rows("Audio (1)")).toEqual([
      "Stream 1=AAC",
      "Details=6 ch, 24-bit, 48.0 kHz, 192 kbps",
      "Layout=L R C LFE Ls Rs",
      "Object audio=Atmos",
      "Title=Main mix",
      "Flags=Default",
    ]);
    expect(rows("Subtitles (2)")).toEqual([
      "Track 1=SubRip (en) - Signs, default, forced",
      "Track 2=S_TEXT/WEBVTT, forced",
    ]);
    expectCopiedHoldsThePanel(rec);
  });

  it("reads the full report only when it is opened, once, and copies it", async () => {
    const clipboard: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (t: string) => void clipboard.push(t) },
    });
    const report = "General\nComplete name : /m/a.mkv\n\nVideo #2\nFormat : AVC\n";
    mock.handlers.full_report = () => report;
    await show(record({ path: "/m/a.mkv" }));
    expect(mock.callsOf("full_report")).toEqual([]);
    const section = document.querySelector<HTMLDetailsElement>("details.report")!;
    section.open = true;
    fireEvent(section, new Event("toggle"));
    await waitFor(() => expect(document.querySelector(".report-text")?.textContent).toBe(report));
    section.open = false;
    fireEvent(section, new Event("toggle"));
    section.open = true;
    fireEvent(section, new Event("toggle"));
    expect(mock.callsOf("full_report")).toEqual([{ path: "/m/a.mkv" }]);
    fireEvent.click(screen.getByRole("button", { name: "Copy report" }));
    await waitFor(() => expect(clipboard).toEqual([report]));
    expect(await screen.findByText("Copied.")).toBeTruthy();
  });

  it("says why the full report could not be read", async () => {
    mock.handlers.full_report = () => {
      throw new Error("No such file or directory (os error 2)");
    };
    await show(record({ path: "/m/gone.mkv" }));
    const section = document.querySelector<HTMLDetailsElement>("details.report")!;
    section.open = true;
    fireEvent(section, new Event("toggle"));
    expect(await screen.findByText("No such file or directory (os error 2)")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Copy report" })).toBeNull();
  });

  it("leaves out Codec ID when it equals the codec", async () => {
    await show(record({ video: video({ codec: "AVC", codecId: "AVC" }) }));
    expect(rows("Video").some((r) => r.startsWith("Codec ID"))).toBe(false);
  });
});
