import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { useLatest } from "./useLatest";

export interface ReauthOptions {
  /** Performs the sign-in; fails on refusal. */
  submitCredentials: (email: string, password: string) => Promise<unknown>;
  formatError: (error: unknown) => string;
  onBeforeOpen?: (reason: string) => void;
  onSuccess?: () => unknown;
}

export interface ReauthState {
  open: boolean;
  email: string;
  password: string;
  loading: boolean;
  error: string;
  reason: string;
  setEmail: (value: string) => void;
  setPassword: (value: string) => void;
  setError: (value: string) => void;
  requestOpen: (reason: string, prefillEmail?: string) => void;
  dismiss: () => void;
  submit: () => Promise<void>;
  /** The open flag, readable at any moment without waiting for the view. */
  isOpenRef: RefObject<boolean>;
}

/** State of the re-login dialog. */
export function useReauth(options: ReauthOptions): ReauthState {
  const [open, setOpen] = useState(false);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [reason, setReason] = useState("");
  const isOpenRef = useRef(false);
  const latest = useLatest({ options, email, password });

  // The flag follows the view once it has taken the change; an open request sets it and a successful
  // submit clears it at once.
  useLayoutEffect(() => {
    isOpenRef.current = open;
  });

  const requestOpen = useCallback(
    (why: string, prefillEmail?: string) => {
      if (isOpenRef.current) return;
      // Set at once, not when the view has taken the change: of requests that arrive together the
      // first one's reason is shown.
      isOpenRef.current = true;
      latest.current.options.onBeforeOpen?.(why);
      setReason(why);
      setError("");
      setPassword("");
      if (prefillEmail) setEmail((typed) => typed || prefillEmail);
      setOpen(true);
    },
    [latest],
  );

  const dismiss = useCallback(() => {
    setOpen(false);
    setPassword("");
    setReason("");
  }, []);

  const submit = useCallback(async () => {
    setError("");
    const { options: current, email: typedEmail, password: typedPassword } = latest.current;
    const trimmedEmail = typedEmail.trim();
    if (!trimmedEmail || !typedPassword) return;
    setLoading(true);
    try {
      try {
        await current.submitCredentials(trimmedEmail, typedPassword);
      } catch (failure) {
        setError(current.formatError(failure));
        return;
      }
      isOpenRef.current = false;
      setOpen(false);
      setPassword("");
      setReason("");
      try {
        await latest.current.options.onSuccess?.();
      } catch {
        // The user is signed in; a failing follow-up must not reopen or report here.
      }
    } finally {
      setLoading(false);
    }
  }, [latest]);

  return { open, email, password, loading, error, reason, setEmail, setPassword, setError, requestOpen, dismiss, submit, isOpenRef };
}
