import { useLayoutEffect, useRef, type RefObject } from "react";

/** A holder of the latest value given, for listeners and timers that must not be re-created. */
export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
