// The items of the toolbar's "Export ▾" menu.

import { k_export_formats, type ExportFormat } from "./run";

export function ExportMenuItems({ onChoose }: { onChoose: (format: ExportFormat) => void }) {
  return (
    <>
      {k_export_formats.map((f) => (
        <button
          type="button"
          class="menuitem"
          role="menuitem"
          key={f.format}
          onClick={() => onChoose(f.format)}
        >
          {f.label}
        </button>
      ))}
    </>
  );
}
