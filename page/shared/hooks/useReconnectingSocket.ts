import { useEffect, useRef, type RefObject } from "react";
import { useLatest } from "./useLatest";

export interface ReconnectingSocketOptions {
  url: string;
  /** Asked before every connect; only whether a token exists matters here. */
  getToken: () => string | null | undefined;
  /** Asked before every connect; false skips it, and nothing retries by itself. */
  shouldConnect?: () => boolean;
  onOpen?: (socket: WebSocket) => void;
  onMessage?: (event: MessageEvent, socket: WebSocket) => void;
  onError?: (event: Event, socket: WebSocket) => void;
  /** Yielding false forbids the reconnect after this close. */
  onClose?: (event: CloseEvent) => unknown;
  /** Runs after the hook has stopped because no token was found. */
  onMissingToken?: () => void;
  /** The frame sent before an orderly close of an open socket; must not fail. */
  goodbye?: () => unknown;
  initialDelayMs?: number;
  maxDelayMs?: number;
  factor?: number;
  /** How long a socket may stay connecting before it is closed as a failed attempt. */
  openTimeoutMs?: number;
}

export interface ReconnectingSocket {
  wsRef: RefObject<WebSocket | null>;
  shouldReconnectRef: RefObject<boolean>;
  connect: () => void;
  scheduleReconnect: () => void;
  stopAndClose: (reason?: string) => void;
  forceReconnect: () => void;
  resetBackoff: () => void;
}

const CONNECTING = 0;
/** How long a socket may stay connecting unless the options say otherwise. */
export const OPEN_TIMEOUT_MS = 15_000;
const OPEN = 1;

function closeQuietly(socket: WebSocket, code?: number, reason?: string): void {
  try {
    if (code === undefined) socket.close();
    else socket.close(code, reason);
  } catch {
    // Already closed or closing.
  }
}

/** Keeps one realtime socket open, reconnecting with exponential back-off after every close. */
export function useReconnectingSocket(options: ReconnectingSocketOptions): ReconnectingSocket {
  const latest = useLatest(options);
  const wsRef = useRef<WebSocket | null>(null);
  const shouldReconnectRef = useRef(true);
  const timerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const delayRef = useRef(options.initialDelayMs ?? 500);
  const controls = useRef<Omit<ReconnectingSocket, "wsRef" | "shouldReconnectRef"> | null>(null);

  if (controls.current === null) {
    const initialDelay = () => latest.current.initialDelayMs ?? 500;
    const cancelTimer = () => {
      if (timerRef.current !== null) clearTimeout(timerRef.current);
      timerRef.current = null;
    };

    const scheduleReconnect = () => {
      if (!shouldReconnectRef.current || timerRef.current !== null) return;
      const delay = delayRef.current;
      const { factor = 2, maxDelayMs = 10000 } = latest.current;
      delayRef.current = Math.min(delay * factor, maxDelayMs);
      timerRef.current = setTimeout(() => {
        timerRef.current = null;
        connect();
      }, delay);
    };

    const stopAndClose = (reason?: string) => {
      shouldReconnectRef.current = false;
      cancelTimer();
      const socket = wsRef.current;
      if (!socket) return;
      if (socket.readyState === OPEN) {
        const frame = latest.current.goodbye?.();
        if (frame) {
          try {
            socket.send(JSON.stringify(frame));
          } catch {
            // The close below still ends the session.
          }
        }
      }
      closeQuietly(socket, 1000, reason || "client disconnect");
      wsRef.current = null;
    };

    const connect = () => {
      const current = latest.current;
      if (!current.getToken()) {
        stopAndClose("missing token");
        current.onMissingToken?.();
        return;
      }
      if (current.shouldConnect && !current.shouldConnect()) return;
      cancelTimer();
      if (wsRef.current) closeQuietly(wsRef.current, 1000, "reconnect");
      wsRef.current = null;

      const socket = new WebSocket(current.url);
      wsRef.current = socket;
      // A connection that is accepted but never upgraded stays connecting for good. Closing it makes
      // the engine report a failed attempt (an error, then a close), which goes the way of any other.
      const openTimer = setTimeout(() => {
        if (socket.readyState === CONNECTING) closeQuietly(socket);
      }, current.openTimeoutMs ?? OPEN_TIMEOUT_MS);
      socket.onopen = () => {
        clearTimeout(openTimer);
        delayRef.current = initialDelay();
        latest.current.onOpen?.(socket);
      };
      socket.onmessage = (event) => latest.current.onMessage?.(event, socket);
      socket.onerror = (event) => latest.current.onError?.(event, socket);
      socket.onclose = (event) => {
        clearTimeout(openTimer);
        // A replaced or dropped socket still reports its close, but never reconnects.
        const wasCurrent = wsRef.current === socket;
        if (wasCurrent) wsRef.current = null;
        const verdict = latest.current.onClose?.(event);
        if (wasCurrent && verdict !== false) scheduleReconnect();
      };
    };

    const forceReconnect = () => {
      shouldReconnectRef.current = true;
      delayRef.current = initialDelay();
      cancelTimer();
      if (wsRef.current) closeQuietly(wsRef.current);
      wsRef.current = null;
      connect();
    };

    const resetBackoff = () => {
      delayRef.current = initialDelay();
    };

    controls.current = { connect, scheduleReconnect, stopAndClose, forceReconnect, resetBackoff };
  }

  useEffect(() => {
    return () => {
      shouldReconnectRef.current = false;
      if (timerRef.current !== null) clearTimeout(timerRef.current);
      timerRef.current = null;
      if (wsRef.current) closeQuietly(wsRef.current, 1000, "unmount");
      wsRef.current = null;
    };
  }, []);

  const result = useRef<ReconnectingSocket | null>(null);
  result.current ??= { wsRef, shouldReconnectRef, ...controls.current };
  return result.current;
}
