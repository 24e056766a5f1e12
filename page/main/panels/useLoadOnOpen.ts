import { useEffect } from "react";
import { toUserErrorMessage } from "../../shared";

/**
 * Loads once per opening and hands on the result, or the failure's sentence for the user, then clears the loading
 * flag. A reply that arrives after closing is dropped. The setters must keep their identity (state
 * setters do), or every render would load again.
 */
export function useLoadOnOpen<T>(
  open: boolean,
  load: () => Promise<T>,
  setResult: (value: T) => void,
  setError: (text: string) => void,
  setLoading: (loading: boolean) => void,
): void {
  useEffect(() => {
    if (!open) return;
    let dropped = false;
    load()
      .then((value) => {
        if (!dropped) setResult(value);
      })
      .catch((failure: unknown) => {
        if (!dropped) setError(toUserErrorMessage(failure));
      })
      .finally(() => {
        if (!dropped) setLoading(false);
      });
    return () => {
      dropped = true;
    };
  }, [open, load, setResult, setError, setLoading]);
}
