import { memo, useMemo, type CSSProperties, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { localFileUrl } from "@velmo/core";
import type { Attachment, ImagePreview } from "../shared";
import { useRenderedTail } from "../shared/hooks/useRenderedTail";
import { useStickToEnd } from "../shared/hooks/useStickToEnd";
import { rowKeys } from "../shared/rowKeys";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import { IsolatedText } from "../shared/IsolatedText";
import { LoadEarlierButton } from "../shared/LoadEarlierButton";
import { textParts } from "../shared/textParts";
import { DIVIDER_ID_PREFIX, type ChatMessage } from "./chatModel";
import { formatDayKey, formatFullTimestamp, formatMessageTime, startOfTodayTs } from "./chatTime";
import { LinkifiedText } from "./LinkifiedText";

export interface ChatMessageListProps {
  messages: ChatMessage[];
  buddyName: string;
  myName: string;
  /** Attachment id to the URL of an image the window has downloaded. */
  attachmentUrls: Record<string, string>;
  hasMoreOlder: boolean;
  loadingOlder: boolean;
  theirTyping: boolean;
  onLoadEarlier: () => void;
  onPreviewImage?: (preview: ImagePreview) => void;
  listRef: RefObject<HTMLDivElement | null>;
}

const thinLine: CSSProperties = { flex: 1, height: 1, background: "#cfd8ea" };
const pictureButtonStyle: CSSProperties = { display: "block", maxWidth: "100%", padding: 0, border: 0, borderRadius: 10, background: "none", font: "inherit", cursor: "zoom-in" };

/**
 * The conversation with its dividers, nudge lines, images, and the typing line at its end. Only its
 * newest lines are drawn until the user scrolls or asks for earlier ones; "Load earlier" first draws
 * the lines the window already holds, then asks for older history. At its end it stays there.
 */
export function ChatMessageList(props: ChatMessageListProps) {
  const { messages, buddyName, hasMoreOlder, loadingOlder, theirTyping, onLoadEarlier, listRef } = props;
  const { t } = useTranslation();
  const today = startOfTodayTs();
  const end = useStickToEnd(listRef);
  const keys = useMemo(() => rowKeys(messages), [messages]);
  const { start, showEarlier, onScroll } = useRenderedTail(keys, listRef, end.atEnd);
  const undrawn = start > 0;
  const loadEarlier = () => {
    showEarlier();
    // The lines asked for arrive before the oldest drawn one: the page drawn in addition shows them.
    if (!undrawn) onLoadEarlier();
  };
  const loading = loadingOlder && !undrawn;
  return (
    <div
      ref={listRef}
      onScroll={(event) => {
        onScroll(event);
        end.onScroll(event);
      }}
      data-testid="chat-message-list"
      style={{
        flex: "1 1 0",
        minHeight: 0,
        overflowY: "auto",
        overflowX: "hidden",
        border: "1px solid #cfd8ea",
        padding: 10,
        borderRadius: 10,
        background: "linear-gradient(#fff, #f7fbff)",
      }}
    >
      {(undrawn || hasMoreOlder || loadingOlder) && (
        <LoadEarlierButton
          label={loading ? t("chat.loadingEarlierMessages") : t("chat.loadEarlierMessages")}
          busy={loading}
          onClick={loadEarlier}
          margin="0 0 10px"
        />
      )}
      <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
        {messages.slice(start).map((message, i) => (
          <MessageLine
            key={keys[start + i]}
            message={message}
            buddyName={buddyName}
            myName={props.myName}
            attachmentUrls={props.attachmentUrls}
            onPreviewImage={props.onPreviewImage}
            today={today}
          />
        ))}
      </div>
      <div
        aria-live="polite"
        style={{
          height: 20,
          marginTop: 6,
          fontStyle: "italic",
          fontSize: 12,
          opacity: 0.7,
          whiteSpace: "nowrap",
          overflow: "hidden",
          textOverflow: "ellipsis",
          visibility: theirTyping ? "visible" : "hidden",
        }}
      >
        {theirTyping ? (
          <IsolatedText parts={textParts((values) => t("chat.typing", values), { name: shownText(buddyName || t("chat.buddyFallback"), SHOWN_LIMIT.name) })} />
        ) : (
          ""
        )}
      </div>
    </div>
  );
}

type LineProps = Pick<ChatMessageListProps, "buddyName" | "myName" | "attachmentUrls" | "onPreviewImage"> & {
  message: ChatMessage;
  /** Local midnight of today: once the day is over, every line renders again and shows its date. */
  today: number;
};

// A line renders again only when its own message or what it shows of the window changes, so a new
// message costs one line, not the whole conversation.
const MessageLine = memo(function MessageLine({ message, ...props }: LineProps) {
  const { t } = useTranslation();
  const full = formatFullTimestamp(message.ts);

  if (message.from === "system" && message.id.startsWith(DIVIDER_ID_PREFIX)) {
    const system = message.system;
    let label: string;
    if (system?.kind === "historyDivider") {
      label = system.dayKey ? t("chat.earlierChatWithDay", { day: formatDayKey(system.dayKey) }) : t("chat.earlierChat");
    } else {
      label = message.body || t("chat.earlierChat");
    }
    return (
      <div role="separator" style={{ display: "flex", alignItems: "center", gap: 8, opacity: 0.65, margin: "10px 0 14px" }}>
        <div style={thinLine} />
        <span title={full} style={{ fontStyle: "italic", fontSize: 12, whiteSpace: "nowrap" }}>
          {label}
        </span>
        <div style={thinLine} />
      </div>
    );
  }

  if (message.from === "system") {
    const { kind, name = "" } = message.system ?? {};
    const nudgeKey = kind === "nudgeIn" ? "chat.nudgeIn" : kind === "nudgeOut" ? "chat.nudgeOut" : null;
    return (
      <div title={full} style={{ textAlign: "center", fontStyle: "italic", fontSize: 12, opacity: 0.75 }}>
        {nudgeKey ? (
          <IsolatedText parts={textParts((values) => t(nudgeKey, values), { name: shownText(name, SHOWN_LIMIT.name) })} render={(text) => <LinkifiedText text={text} limit={SHOWN_LIMIT.body} />} />
        ) : (
          <LinkifiedText text={message.body ?? ""} limit={SHOWN_LIMIT.body} />
        )}
      </div>
    );
  }

  const mine = message.from === "me";
  const sender = shownText(mine ? props.myName || t("chat.you") : props.buddyName || t("chat.buddyFallback"), SHOWN_LIMIT.name);
  const attachments = message.attachments ?? [];
  return (
    <div data-testid="chat-message" style={{ color: mine ? "#0f174f" : "#000" }}>
      <div style={{ display: "flex", justifyContent: "space-between", gap: 8, fontWeight: 600 }}>
        <span>
          {/* Isolated, so that a direction override in a name cannot reorder what follows it. */}
          <bdi>{sender}</bdi> {t("chat.says")}
        </span>
        <span title={full} style={{ fontWeight: 500, fontSize: 12, opacity: 0.6, whiteSpace: "nowrap" }}>
          {formatMessageTime(message.ts)}
        </span>
      </div>
      {message.body !== "" && (
        <div
          title={full}
          style={{ paddingLeft: 8, lineHeight: 1.35, whiteSpace: "pre-wrap", overflowWrap: "anywhere", wordBreak: "break-word" }}
        >
          <LinkifiedText text={message.body} limit={SHOWN_LIMIT.body} />
        </div>
      )}
      {attachments.length > 0 && (
        <div style={{ display: "flex", flexDirection: "column", gap: 8, paddingLeft: 8, marginTop: 6 }}>
          {attachments.map((attachment, i) => (
            <AttachmentView key={`${attachment.id}:${i}`} attachment={attachment} {...props} />
          ))}
        </div>
      )}
      {message.failed && (
        <div data-testid="chat-message-failed" style={{ paddingLeft: 8, marginTop: 2, color: "crimson", fontSize: 12 }}>
          {t("chat.sendFailed")}
        </div>
      )}
      {message.pending && !message.failed && (
        <div data-testid="chat-message-pending" style={{ paddingLeft: 8, marginTop: 2, fontSize: 12, opacity: 0.55 }}>
          {t("chat.sending")}
        </div>
      )}
    </div>
  );
});

function AttachmentView({
  attachment,
  attachmentUrls,
  onPreviewImage,
}: Pick<ChatMessageListProps, "attachmentUrls" | "onPreviewImage"> & { attachment: Attachment }) {
  const { t } = useTranslation();
  const id = String(attachment.id ?? "");
  if (id === "") return null;
  const filename = attachment.filename || t("chat.attachmentFilenameFallback");
  if (!(attachment.mime ?? "").startsWith("image/")) {
    return <div style={{ fontSize: 12, opacity: 0.85 }}>{t("chat.attachment", { filename })}</div>;
  }
  const src = attachmentUrls[id] || (attachment.localPath ? localFileUrl(attachment.localPath) : "");
  if (!src) {
    return (
      <div style={{ maxWidth: 420 }}>
        <div style={{ fontSize: 12, opacity: 0.7 }}>{t("chat.loadingImage", { filename })}</div>
      </div>
    );
  }
  const image = (
    <img
      src={src}
      alt={filename}
      title={filename}
      style={{ display: "block", maxWidth: "100%", borderRadius: 10, border: "1px solid #cfd8ea", cursor: onPreviewImage ? "zoom-in" : "default" }}
    />
  );
  return (
    <div style={{ maxWidth: 420 }}>
      {onPreviewImage ? (
        // A button, so that the preview opens from the keyboard too; drawn as the bare picture.
        <button type="button" onClick={() => onPreviewImage({ src, filename })} style={pictureButtonStyle}>
          {image}
        </button>
      ) : (
        image
      )}
    </div>
  );
}
