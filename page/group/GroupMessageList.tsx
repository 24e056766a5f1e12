import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { GroupChatMessage } from "./groupMessages";
import { formatShortTime, isPumpkinMessage } from "./groupUtil";
import { systemLineText } from "./systemText";
import { tr } from "./translate";

export interface GroupMessageListProps {
  messages: GroupChatMessage[];
  messagesEndRef: RefObject<HTMLDivElement | null>;
}

export function GroupMessageList({ messages, messagesEndRef }: GroupMessageListProps) {
  const { t } = useTranslation();
  const says = tr(t, "chat.says", "says:");
  return (
    <div
      role="log"
      style={{ flex: 1, minWidth: 0, overflowY: "auto", overflowX: "hidden", padding: "10px 12px", boxSizing: "border-box" }}
    >
      {messages.length === 0 ? (
        <div style={{ height: "100%", display: "flex", alignItems: "center", justifyContent: "center", opacity: 0.55 }}>
          {tr(t, "chat.noMessages", "No messages yet")}
        </div>
      ) : (
        messages.map((message) =>
          message.system ? (
            <div
              key={message.id}
              data-testid="system-line"
              style={{ textAlign: "center", fontSize: 12, fontStyle: "italic", opacity: 0.6, margin: "6px 0" }}
            >
              {systemLineText(t, message.system)}
            </div>
          ) : (
            <div key={message.id} data-testid="message" style={{ margin: "8px 0" }}>
              <div style={{ display: "flex", justifyContent: "space-between", gap: 8, fontWeight: 700, fontSize: 13 }}>
                <span style={{ minWidth: 0, overflowWrap: "anywhere" }}>
                  <bdi>{message.fromName}</bdi> {says}
                </span>
                <span style={{ flex: "none", fontWeight: 400, opacity: 0.6, fontSize: 11 }}>{formatShortTime(message.ts)}</span>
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
                {message.body}
              </div>
            </div>
          ),
        )
      )}
      <div ref={messagesEndRef} />
    </div>
  );
}
