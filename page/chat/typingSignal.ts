// Tells the buddy that the user is typing: true at the start of a burst and again every 2500 ms while it
// lasts, false 1200 ms after the last change (or at once when the caller stops it).

export const TYPING_KEEPALIVE_MS = 2500;
export const TYPING_IDLE_MS = 1200;

export interface TypingSignal {
  /** The user changed the text by typing. */
  change(): void;
  /** Ends the burst now; sends false only when true was sent. */
  stop(): void;
}

export function createTypingSignal(send: (isTyping: boolean) => void): TypingSignal {
  let typing = false;
  let idle: ReturnType<typeof setTimeout> | undefined;
  let keepAlive: ReturnType<typeof setInterval> | undefined;

  const stop = () => {
    clearTimeout(idle);
    clearInterval(keepAlive);
    idle = keepAlive = undefined;
    if (!typing) return;
    typing = false;
    send(false);
  };

  const change = () => {
    if (!typing) {
      typing = true;
      send(true);
      clearInterval(keepAlive);
      keepAlive = setInterval(() => {
        if (typing) send(true);
      }, TYPING_KEEPALIVE_MS);
    }
    clearTimeout(idle);
    idle = setTimeout(stop, TYPING_IDLE_MS);
  };

  return { change, stop };
}
