// Performance marks that the benchmarks under bench/ read back by script.

export const PAINT_MARKS = {
  /** The sign-in screen's first frame has been painted. */
  SIGN_IN: "olva:sign-in-painted",
  /** A conversation window's first history page has been painted. */
  HISTORY_PAGE: "olva:history-page-painted",
  /** A conversation window's first frame, its composer included, has been painted. */
  COMPOSER: "olva:composer-painted",
} as const;

/** Sets the mark `name` once the frame being prepared now has been painted. */
export function markAfterPaint(name: string): void {
  if (typeof requestAnimationFrame !== "function" || typeof performance?.mark !== "function") return;
  // The next animation frame runs just before that paint; a task queued from it runs after it.
  requestAnimationFrame(() => setTimeout(() => performance.mark(name), 0));
}
