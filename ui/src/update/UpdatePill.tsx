// The toolbar's notice of a newer version; a click opens its download page.

import { shell } from "../bridge";
import type { UpdateInfo } from "./check";

export function UpdatePill({ update }: { update: UpdateInfo | null }) {
  if (!update) return null;
  return (
    <button
      type="button"
      class="update-pill"
      title={`Version ${update.version} is available. Click to open the download page.`}
      onClick={() => void shell.openUrl(update.url).catch(() => undefined)}
    >
      {`↑ Update available: v${update.version}`}
    </button>
  );
}
