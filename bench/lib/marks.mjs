// The page's own performance marks (page/shared/paintMark.ts), read back by script as wall-clock
// times (ms since the epoch).

export const PAINT_MARKS = {
  SIGN_IN: "olva:sign-in-painted",
  HISTORY_PAGE: "olva:history-page-painted",
  COMPOSER: "olva:composer-painted",
};

/** The script that gives the wall-clock time of the first mark named `name`, or null. */
export const markTimeScript = (name) =>
  `(() => { const m = performance.getEntriesByName(${JSON.stringify(name)}, "mark")[0];` +
  ` return m ? performance.timeOrigin + m.startTime : null; })()`;
