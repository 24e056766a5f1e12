// Run with: node --test bench/lib/stats.test.mjs
import assert from "node:assert/strict";
import { it } from "node:test";
import { median, percentile } from "./stats.mjs";

it("takes the median of odd and even counts, in any order", () => {
  assert.equal(median([5, 1, 3]), 3);
  assert.equal(median([4, 1, 3, 2]), 2.5);
  assert.ok(Number.isNaN(median([])));
});

it("takes nearest-rank percentiles", () => {
  const hundred = Array.from({ length: 100 }, (_, i) => 100 - i); // 100 .. 1
  for (const [p, want] of [[50, 50], [99, 99], [100, 100], [0, 1], [1, 1]]) assert.equal(percentile(hundred, p), want, `p${p}`);
  assert.equal(percentile([7], 99), 7);
});
