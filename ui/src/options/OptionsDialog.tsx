// The Options dialog: scanning, display and file-type settings, the layout reset, the update
// status, and the about text. Every change applies and is saved at once; there is no cancel.

import { useState } from "preact/hooks";
import { invoke, shell } from "../bridge";
import { Modal } from "../modal";
import { words } from "../platform_words";
import type { UiSettings } from "../settings";
import { productPageAddress, type CheckState, type UpdateInfo } from "../update/check";
import { extensionsText, parseExtensions } from "./extensions";

/** The settings this dialog edits. */
export type OptionSettings = Pick<
  UiSettings,
  | "concurrency"
  | "thorough"
  | "timeLimit"
  | "theme"
  | "binaryUnits"
  | "doubleClick"
  | "extensions"
  | "remember"
  | "hashAllFiles"
  | "verifyBytes"
>;

export interface OptionsDialogProps {
  settings: OptionSettings;
  onSettings: (patch: Partial<OptionSettings>) => void;
  /** The host's default extensions (empty when they could not be fetched). */
  defaultExtensions: readonly string[];
  /** The program's version, "" while unknown. */
  version: string;
  update: UpdateInfo | null;
  checkState: CheckState;
  /** "Check for updates": an asked check. */
  onCheckUpdates: () => void;
  /** "Reset window & layout": resets the grid layout and closes the dialog. */
  onResetLayout: () => void;
  onClose: () => void;
}

export const k_mediainfo_address = "https://mediaarea.net/en/MediaInfo";

/** The choices of "Time limit per file", in seconds; "" is the default of the parse mode. */
const k_time_limits: readonly { value: string; label: string }[] = [
  { value: "", label: "Default (1 min; 10 min when thorough)" },
  { value: "30", label: "30 seconds" },
  { value: "60", label: "1 minute" },
  { value: "300", label: "5 minutes" },
  { value: "600", label: "10 minutes" },
  { value: "1800", label: "30 minutes" },
  { value: "3600", label: "1 hour" },
];

/** The select's value for a stored limit; a limit not in the list gets a row of its own. */
function timeLimitChoices(limit: number | null) {
  const value = limit === null ? "" : String(limit);
  if (k_time_limits.some((c) => c.value === value)) return { value, choices: k_time_limits };
  return { value, choices: [...k_time_limits, { value, label: `${value} seconds` }] };
}

const ignore = () => undefined;
const openUrl = (url: string) => void shell.openUrl(url).catch(ignore);

function updateStatus(p: OptionsDialogProps): string {
  if (p.update) return `Version ${p.update.version} is available.`;
  if (p.checkState === "checking") return "Checking...";
  if (p.checkState === "current") return "You're on the latest version.";
  if (p.checkState === "error") return "Couldn't check right now. Try again later.";
  return `You're on v${p.version || "?"}.`;
}

export function OptionsDialog(p: OptionsDialogProps) {
  const { settings: s, onSettings } = p;
  // The custom list as typed; it lives only while the text area is shown.
  const [extText, setExtText] = useState(() => extensionsText(s.extensions));
  const [forgetState, setForgetState] = useState("");
  const forget = () => {
    setForgetState("Forgetting...");
    invoke("forget_results").then(
      () => setForgetState("Remembered results forgotten."),
      (e: unknown) => setForgetState(e instanceof Error ? e.message : String(e)),
    );
  };
  const limits = timeLimitChoices(s.timeLimit);

  return (
    <Modal
      title="Options"
      onClose={p.onClose}
      foot={
        <button type="button" class="btn" onClick={p.onClose}>
          Done
        </button>
      }
    >
      <section class="opt">
        <h4>Scanning</h4>
        <div class="optrow">
          <span>Files analyzed at once: {s.concurrency}</span>
          <input
            type="range"
            class="optslider"
            aria-label="Files analyzed at once"
            min={1}
            max={16}
            step={1}
            value={s.concurrency}
            onInput={(e) => onSettings({ concurrency: Number(e.currentTarget.value) })}
          />
        </div>
        <div class="opthint">
          Lower is faster on slow drives (USB, network); higher can help on fast SSDs.
        </div>
        <label class="optcheck">
          <input
            type="checkbox"
            checked={s.thorough}
            onChange={(e) => onSettings({ thorough: e.currentTarget.checked })}
          />
          Thorough parsing (slower, more exact figures on some files)
        </label>
        <label class="optrow">
          <span>Time limit per file</span>
          <select
            value={limits.value}
            onChange={(e) => {
              const v = e.currentTarget.value;
              onSettings({ timeLimit: v === "" ? null : Number(v) });
            }}
          >
            {limits.choices.map((c) => (
              <option key={c.value} value={c.value}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <div class="opthint">
          A file MediaInfo has not finished by then is listed with an error; the scan goes on.
        </div>
        <label class="optcheck">
          <input
            type="checkbox"
            checked={s.remember}
            onChange={(e) => onSettings({ remember: e.currentTarget.checked })}
          />
          Remember analysis results (faster re-scans)
        </label>
        <div class="optrow">
          <button type="button" class="btn ghost sm" onClick={forget}>
            Forget remembered results
          </button>
          <span role="status">{forgetState}</span>
        </div>
      </section>

      <section class="opt">
        <h4>Display</h4>
        <label class="optrow">
          <span>Theme</span>
          <select
            value={s.theme}
            onChange={(e) =>
              onSettings({ theme: e.currentTarget.value as OptionSettings["theme"] })
            }
          >
            <option value="auto">Auto (system)</option>
            <option value="dark">Dark</option>
            <option value="light">Light</option>
          </select>
        </label>
        <label class="optrow">
          <span>Size units</span>
          <select
            value={s.binaryUnits ? "binary" : "decimal"}
            onChange={(e) => onSettings({ binaryUnits: e.currentTarget.value === "binary" })}
          >
            <option value="decimal">Decimal (KB, MB, GB)</option>
            <option value="binary">Binary (KiB, MiB, GiB)</option>
          </select>
        </label>
        <label class="optrow">
          <span>Double-click a row</span>
          <select
            value={s.doubleClick}
            onChange={(e) =>
              onSettings({ doubleClick: e.currentTarget.value as OptionSettings["doubleClick"] })
            }
          >
            <option value="play">Open in default player</option>
            <option value="reveal">{words().reveal}</option>
            <option value="details">Show details only</option>
          </select>
        </label>
        <button type="button" class="btn ghost optreset" onClick={p.onResetLayout}>
          Reset window &amp; layout
        </button>
      </section>

      <section class="opt">
        <h4>File types scanned</h4>
        <label class="optcheck">
          <input
            type="checkbox"
            checked={s.extensions === null}
            onChange={(e) => {
              if (e.currentTarget.checked) {
                onSettings({ extensions: null });
              } else {
                const list = [...p.defaultExtensions];
                setExtText(extensionsText(list));
                onSettings({ extensions: list });
              }
            }}
          />
          Use the default media types
        </label>
        {s.extensions !== null && (
          <textarea
            class="exts"
            aria-label="File types"
            spellcheck={false}
            value={extText}
            onInput={(e) => {
              const text = e.currentTarget.value;
              setExtText(text);
              onSettings({ extensions: parseExtensions(text) });
            }}
          />
        )}
        <div class="opthint">Space or comma separated, without the dot (e.g. mp4 mkv avi).</div>
      </section>

      <section class="opt">
        <h4>Duplicates</h4>
        <label class="optcheck">
          <input
            type="checkbox"
            checked={s.hashAllFiles}
            onChange={(e) => onSettings({ hashAllFiles: e.currentTarget.checked })}
          />
          Hash every file, not only files that share a size
        </label>
        <label class="optcheck">
          <input
            type="checkbox"
            checked={s.verifyBytes}
            onChange={(e) => onSettings({ verifyBytes: e.currentTarget.checked })}
          />
          Compare bytes with the kept copy before moving to the trash
        </label>
        <div class="opthint">
          Without the comparison, a copy still has to have the size and time it had when hashed.
        </div>
      </section>

      <section class="opt">
        <h4>Updates</h4>
        <div class="optrow">
          <span>{updateStatus(p)}</span>
          {p.update ? (
            <button type="button" class="btn" onClick={() => openUrl(p.update!.url)}>
              Download update
            </button>
          ) : (
            <button
              type="button"
              class="btn ghost"
              // Not disabled: a disabled button drops the keyboard focus out of the dialog.
              aria-disabled={p.checkState === "checking"}
              onClick={() => {
                if (p.checkState !== "checking") p.onCheckUpdates();
              }}
            >
              Check for updates
            </button>
          )}
        </div>
        <div class="opthint">
          On launch, Kestrova asks the site for the latest version number. Nothing about you or your
          files is sent or stored.
        </div>
      </section>

      <section class="opt about">
        <h4>About &amp; credits</h4>
        <p>
          Kestrova{p.version ? ` v${p.version}` : ""} is a free, modern inspector for video and
          audio files. More at{" "}
          <button type="button" class="link" onClick={() => openUrl(productPageAddress)}>
            kestrova.app
          </button>
          .
        </p>
        <p>
          Analysis by{" "}
          <button type="button" class="link" onClick={() => openUrl(k_mediainfo_address)}>
            MediaInfo
          </button>{" "}
          (MediaArea.net), used under the BSD 2-Clause licence.
        </p>
        <button
          type="button"
          class="btn ghost sm"
          onClick={() => void invoke("open_notices").catch(ignore)}
        >
          Third-party licenses
        </button>
      </section>
    </Modal>
  );
}
