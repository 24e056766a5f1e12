import { useCallback, useLayoutEffect, useRef, type RefObject, type UIEvent } from "react";

/** How far from the end still counts as at the end: scroll positions can be fractional. */
const END_SLACK_PX = 4;

export interface StickToEnd {
  /** For the scrolling element: reaching the end sticks the list there; moving up away from it lets go. */
  onScroll: (event: UIEvent<HTMLElement>) => void;
  /** Whether the list follows its end (it is there, or has just been opened). */
  atEnd: () => boolean;
}

/**
 * Keeps a list that is at its end, or has just been opened, at its end while its lines or its own box
 * change size: heights settle after a line arrives (a picture loads, long lines wrap, a banner above
 * shrinks the list), so one scroll per change of the list stops short. A user who has scrolled up stays
 * where they are until they come back to the end.
 */
export function useStickToEnd(listRef: RefObject<HTMLElement | null>): StickToEnd {
  const stuck = useRef(true);
  const lastTop = useRef(0);
  const observing = useRef<{ observer: ResizeObserver; seen: WeakSet<Element> } | null>(null);

  // Instant: a smooth scroll aims at an end that the next change of size moves.
  const pin = useCallback(() => {
    const element = listRef.current;
    if (!element || !stuck.current) return;
    element.scrollTop = element.scrollHeight - element.clientHeight;
    lastTop.current = element.scrollTop;
  }, [listRef]);

  useLayoutEffect(() => {
    const element = listRef.current;
    if (!element || typeof ResizeObserver === "undefined") return; // no layout to follow (a test's document)
    const observer = new ResizeObserver(pin);
    observer.observe(element);
    observing.current = { observer, seen: new WeakSet([element]) };
    return () => {
      observer.disconnect();
      observing.current = null;
    };
  }, [listRef, pin]);

  // After every render: the rows drawn since are watched too, and a new line is brought into view.
  useLayoutEffect(() => {
    const element = listRef.current;
    const current = observing.current;
    if (element && current) {
      for (const row of element.children) {
        if (current.seen.has(row)) continue;
        current.seen.add(row);
        current.observer.observe(row);
      }
    }
    pin();
  });

  const onScroll = useCallback((event: UIEvent<HTMLElement>) => {
    const { scrollTop, scrollHeight, clientHeight } = event.currentTarget;
    // Growing content never moves the view up, and a shrinking one only clamps it to the end: a move
    // up away from the end is the user's.
    if (scrollHeight - scrollTop - clientHeight <= END_SLACK_PX) stuck.current = true;
    else if (scrollTop < lastTop.current) stuck.current = false;
    lastTop.current = scrollTop;
  }, []);

  const atEnd = useCallback(() => stuck.current, []);

  return { onScroll, atEnd };
}
