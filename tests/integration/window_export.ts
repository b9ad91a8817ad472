// The window's own export code run over records: writes what the export menu would save for
// them in the window's default view (default settings: shown columns, sort, size units).
// Usage (from ui/): vite-node ../tests/integration/window_export.ts RECORDS.json OUT_DIR [KEYS]
// Writes OUT_DIR/window.csv and OUT_DIR/window.json; KEYS (comma-separated column keys) are the
// shown columns in place of the default ones.

import { readFileSync, writeFileSync } from "node:fs";
import { shownColumns } from "../../ui/src/columns";
import { displayOrder } from "../../ui/src/display_order";
import { csvText, jsonText } from "../../ui/src/export/text";
import { sizeUnits } from "../../ui/src/format";
import type { MediaRecord } from "../../ui/src/record";
import { defaultSettings } from "../../ui/src/settings";

const [recordsPath, outDir, keys] = process.argv.slice(2);
if (!recordsPath || !outDir) throw new Error("usage: window_export.ts RECORDS.json OUT_DIR");
const records = JSON.parse(readFileSync(recordsPath, "utf8")) as MediaRecord[];
const settings = defaultSettings("export-test");
const order = displayOrder(records, settings.sortKey, settings.sortDir);
const columns = shownColumns(keys ? keys.split(",") : settings.visible);
writeFileSync(`${outDir}/window.csv`, csvText(records, order, columns, sizeUnits(settings)));
writeFileSync(`${outDir}/window.json`, jsonText(records, order));
