import type { KeyboardEvent, MouseEvent } from "react";
import { emit } from "@velmo/event";
import { shownText } from "../shared/shownText";
import { WINDOW_EVENTS } from "../shared/windowEvents";
import { linkifyText } from "./linkify";

/** Asks the main window to open the address in the desktop's browser; a failed emit is ignored. */
export function openExternal(url: string): void {
  emit(WINDOW_EVENTS.OPEN_URL, { url }).catch(() => {});
}

/**
 * Text with its links, of which at most `limit` code units are shown (`SHOWN_LIMIT`). A link has no
 * href, so neither a click, a middle click nor a drag can navigate the web view; activating it only
 * emits the address.
 */
export function LinkifiedText({ text, limit }: { text: string; limit: number }) {
  return (
    <>
      {linkifyText(shownText(text, limit)).map((part, i) =>
        part.kind === "text" ? (
          <span key={i}>{part.text}</span>
        ) : (
          <a
            key={i}
            className="chat-link"
            role="link"
            tabIndex={0}
            title={part.href}
            onClick={(e: MouseEvent) => {
              e.preventDefault();
              openExternal(part.href);
            }}
            onKeyDown={(e: KeyboardEvent) => {
              if (e.key !== "Enter") return;
              e.preventDefault();
              openExternal(part.href);
            }}
          >
            {part.text}
          </a>
        ),
      )}
    </>
  );
}
