// Size: the asset table compiled into the program, stored (Brotli) and plain, in total and for the
// main script, from the snapshot the context generator writes beside its output.
//   node bench/size/size.mjs <build>/tools/generated/page_snapshot.json
import fs from "node:fs";
import { reportFigures } from "../lib/report.mjs";

const [snapshotPath] = process.argv.slice(2);
const snapshot = JSON.parse(fs.readFileSync(snapshotPath, "utf8"));
const files = Object.entries(snapshot.files);
const sum = (list, key) => list.reduce((total, [, f]) => total + f[key], 0);
const mainScript = `/${snapshot.buildManifest["index.html"].file}`;
const scripts = files.filter(([name]) => name.endsWith(".js"));
const kb = (bytes) => bytes / 1000;

const largest = [...files].sort((a, b) => b[1].storedSize - a[1].storedSize).slice(0, 4);
reportFigures("Size: the page as compiled into the program (1 KB = 1000 bytes)", [
  { name: "asset table, stored", value: kb(sum(files, "storedSize")), unit: "KB", base: { name: "plain", value: kb(sum(files, "plainSize")) }, maxValue: 200 },
  { name: "main script, stored", value: kb(snapshot.files[mainScript].storedSize), unit: "KB", base: { name: "plain", value: kb(snapshot.files[mainScript].plainSize) } },
  { name: "all scripts, stored", value: kb(sum(scripts, "storedSize")), unit: "KB", base: { name: "plain", value: kb(sum(scripts, "plainSize")) } },
], [
  `${files.length} files, ${scripts.length} scripts; largest stored: ${largest.map(([name, f]) => `${name} ${kb(f.storedSize).toFixed(1)} KB`).join(", ")}`,
]);
