// Each benchmark's figures: printed, and appended as a table to the report file that bench/run.sh
// names in OLVA_BENCH_REPORT.
import fs from "node:fs";

const fmt = (value, unit, digits) =>
  Number.isFinite(value) ? `${value.toFixed(digits ?? (value >= 100 ? 0 : 1))} ${unit}`.trim() : "–";

/**
 * rows: { name, value, unit, digits?, base?: { name, value }, maxRatio?, maxValue?, minValue? }. A row with
 * a base gets the ratio value / base; maxRatio, maxValue and minValue are its targets, judged met or not.
 * digits fixes the decimals shown (a count: 0).
 */
export function reportFigures(title, rows, notes = []) {
  const lines = [`### ${title}`, "", "| figure | value | baseline | ratio | target | met |", "|---|---|---|---|---|---|"];
  console.log(`\n${title}`);
  for (const row of rows) {
    const ratio = row.base ? row.value / row.base.value : NaN;
    const targets = [];
    let met = null;
    if (row.maxRatio !== undefined) {
      targets.push(`≤ ${row.maxRatio.toFixed(2)} ×`);
      met = ratio <= row.maxRatio;
    }
    if (row.maxValue !== undefined) {
      targets.push(`≤ ${fmt(row.maxValue, row.unit, row.digits)}`);
      met = (met ?? true) && row.value <= row.maxValue;
    }
    if (row.minValue !== undefined) {
      targets.push(`≥ ${fmt(row.minValue, row.unit, row.digits)}`);
      met = (met ?? true) && row.value >= row.minValue;
    }
    const base = row.base ? `${row.base.name} ${fmt(row.base.value, row.unit, row.digits)}` : "–";
    const ratioText = Number.isFinite(ratio) ? ratio.toFixed(2) : "–";
    const metText = met === null ? "–" : met ? "yes" : "no";
    lines.push(`| ${row.name} | ${fmt(row.value, row.unit, row.digits)} | ${base} | ${ratioText} | ${targets.join(", ") || "–"} | ${metText} |`);
    console.log(`  ${row.name}: ${fmt(row.value, row.unit, row.digits)}` + (row.base ? ` vs ${base}, ratio ${ratioText}` : "") +
      (targets.length ? ` (target ${targets.join(", ")}: ${met ? "met" : "not met"})` : ""));
  }
  for (const note of notes) console.log(`  ${note}`);
  if (notes.length) lines.push("", ...notes.map((n) => `- ${n}`));
  if (process.env.OLVA_BENCH_REPORT) fs.appendFileSync(process.env.OLVA_BENCH_REPORT, lines.join("\n") + "\n\n");
}
