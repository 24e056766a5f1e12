import { useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { useRenderedTail } from "../shared/hooks/useRenderedTail";
import { useStickToEnd } from "../shared/hooks/useStickToEnd";
import { rowKeys } from "../shared/rowKeys";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import type { GroupChatMessage } from "./groupMessages";
import { IsolatedText } from "../shared/IsolatedText";
import { LoadEarlierButton } from "../shared/LoadEarlierButton";
import { formatShortTime, isPumpkinMessage } from "./groupUtil";
import { systemLineParts } from "./systemText";
import { tr } from "./translate";

export interface GroupMessageListProps {
  messages: GroupChatMessage[];
}

/**
 * The group's messages; only the newest are drawn until the user scrolls up or asks for earlier ones.
 * At its end it stays there.
 */
export function GroupMessageList({ messages }: GroupMessageListProps) {
  const { t } = useTranslation();
  const says = tr(t, "chat.says", "says:");
  const listRef = useRef<HTMLDivElement>(null);
  const end = useStickToEnd(listRef);
  const keys = useMemo(() => rowKeys(messages), [messages]);
  const { start, showEarlier, onScroll } = useRenderedTail(keys, listRef, end.atEnd);
  return (
    <div
      ref={listRef}
      role="log"
      onScroll={(event) => {
        onScroll(event);
        end.onScroll(event);
      }}
      style={{ flex: 1, minWidth: 0, overflowY: "auto", overflowX: "hidden", padding: "10px 12px", boxSizing: "border-box" }}
    >
      {start > 0 && (
        <LoadEarlierButton label={tr(t, "chat.loadEarlierMessages", "Load earlier messages")} onClick={showEarlier} margin="4px 0 8px" />
      )}
      {messages.length === 0 ? (
        <div style={{ height: "100%", display: "flex", alignItems: "center", justifyContent: "center", opacity: 0.55 }}>
          {tr(t, "chat.noMessages", "No messages yet")}
        </div>
      ) : (
        messages.slice(start).map((message, i) =>
          message.system ? (
            <div
              key={keys[start + i]}
              data-testid="system-line"
              style={{ textAlign: "center", fontSize: 12, fontStyle: "italic", opacity: 0.6, margin: "6px 0" }}
            >
              <IsolatedText parts={systemLineParts(t, message.system)} />
            </div>
          ) : (
            <div key={keys[start + i]} data-testid="message" style={{ margin: "8px 0" }}>
              <div style={{ display: "flex", justifyContent: "space-between", gap: 8, fontWeight: 700, fontSize: 13 }}>
                <span style={{ minWidth: 0, overflowWrap: "anywhere" }}>
                  <bdi>{shownText(message.fromName, SHOWN_LIMIT.name)}</bdi> {says}
                </span>
                <span style={{ flex: "none", fontWeight: 400, opacity: 0.6, fontSize: 11 }}>
                  {message.pending ? tr(t, "chat.sending", "Sending…") : message.failed ? tr(t, "chat.sendFailed", "Send failed") : formatShortTime(message.ts)}
                </span>
              </div>
              <div
                data-testid="message-body"
                style={{
                  whiteSpace: "pre-wrap",
                  overflowWrap: "anywhere",
                  wordBreak: "break-word",
                  ...(isPumpkinMessage(message.body) ? { fontSize: 42, lineHeight: 1 } : { lineHeight: 1.35 }),
                }}
              >
                {shownText(message.body, SHOWN_LIMIT.body)}
              </div>
            </div>
          ),
        )
      )}
    </div>
  );
}
