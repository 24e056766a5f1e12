import { useEffect, type RefObject } from "react";
import { useLatest } from "./useLatest";

export interface ClickOutsideOptions {
  enabled?: boolean;
  /** The document event to watch. */
  event?: string;
}

/** Calls the handler for every document event whose target lies outside the held element. */
export function useClickOutside<E extends Event = Event>(
  ref: RefObject<Element | null>,
  handler: (event: E) => void,
  { enabled = true, event = "mousedown" }: ClickOutsideOptions = {},
) {
  const latest = useLatest({ ref, handler });

  useEffect(() => {
    if (!enabled) return;
    const listener = (happened: Event) => {
      const element = latest.current.ref.current;
      if (element && !element.contains(happened.target as Node | null)) latest.current.handler(happened as E);
    };
    document.addEventListener(event, listener);
    return () => document.removeEventListener(event, listener);
  }, [enabled, event, latest]);
}
