import { useCallback, useLayoutEffect, useRef, useState, type RefObject, type UIEvent } from "react";

/** Lines drawn at first, and added each time the user goes further back. */
export const TAIL_PAGE = 100;

export interface RenderedTail {
  /** Index in the whole list of the first line drawn; the lines before it are not drawn (yet). */
  start: number;
  /** Draws one more page of earlier lines, keeping the lines in view where they are on screen. */
  showEarlier: () => void;
  /** For the scrolling element: scrolling up to within a screen of the top draws earlier lines. */
  onScroll: (event: UIEvent<HTMLElement>) => void;
}

/**
 * Of a long list only the newest lines are drawn: every window shares one web process, and laying out
 * a conversation of thousands of lines on each new message stalled them all. The whole list stays in
 * the model. At the end the drawn part slides with new lines; away from the end it keeps its first
 * line and grows, so the line being read stays where it is on screen.
 *
 * `keys` are the lines' row keys; `atEnd` tells whether the view follows the end.
 */
export function useRenderedTail(keys: readonly string[], listRef: RefObject<HTMLElement | null>, atEnd: () => boolean): RenderedTail {
  const [count, setCount] = useState(TAIL_PAGE);
  const length = keys.length;
  let start = Math.max(0, length - count);
  // The key of the first line drawn last time: a reader away from the end keeps it drawn first.
  const firstDrawn = useRef<string | undefined>(undefined);
  const held = firstDrawn.current;
  if (held !== undefined && keys[start] !== held && !atEnd()) {
    const at = keys.indexOf(held);
    if (at >= 0 && at < start) {
      start = at;
      setCount(length - at);
    }
  }
  // The distance of the view from the list's bottom, kept while earlier lines are added above it.
  const fromBottom = useRef<number | null>(null);
  const lastTop = useRef(0);

  useLayoutEffect(() => {
    firstDrawn.current = keys[start];
  });

  const showEarlier = useCallback(() => {
    if (fromBottom.current !== null) return; // the page asked for is not drawn yet
    const element = listRef.current;
    fromBottom.current = element ? element.scrollHeight - element.scrollTop : 0;
    setCount((n) => n + TAIL_PAGE);
  }, [listRef]);

  useLayoutEffect(() => {
    const element = listRef.current;
    const kept = fromBottom.current;
    fromBottom.current = null;
    if (element && kept !== null) element.scrollTop = element.scrollHeight - kept;
  }, [count, listRef]);

  const onScroll = (event: UIEvent<HTMLElement>) => {
    const { scrollTop, clientHeight } = event.currentTarget;
    // Only a move up, or a view at the very top: the window's own scrolling to the end must not draw
    // earlier lines. At the top, since a view held there (the scroll bar dragged up) can undo the
    // re-placing after the last page before its scroll event comes: the event then finds no move, and
    // no later one comes while the view stays at 0.
    const up = scrollTop < lastTop.current;
    lastTop.current = scrollTop;
    if ((up || scrollTop === 0) && start > 0 && scrollTop < clientHeight) showEarlier();
  };

  return { start, showEarlier, onScroll };
}
