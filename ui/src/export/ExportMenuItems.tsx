// The items of the toolbar's "Export ▾" menu.

import { k_export_formats, type ExportFormat } from "./run";

export interface ExportMenuItemsProps {
  /** A filter hides some rows: the items say that only the shown rows are written. */
  filtered?: boolean;
  onChoose: (format: ExportFormat) => void;
}

export function ExportMenuItems({ filtered, onChoose }: ExportMenuItemsProps) {
  return (
    <>
      {k_export_formats.map((f) => (
        <button
          type="button"
          class="menuitem"
          role="menuitem"
          tabIndex={-1}
          key={f.format}
          onClick={() => onChoose(f.format)}
        >
          {filtered ? f.filteredLabel : f.label}
        </button>
      ))}
    </>
  );
}
