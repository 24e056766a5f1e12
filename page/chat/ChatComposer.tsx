import { useCallback, useRef, useState, type ClipboardEvent, type CSSProperties, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { applyEmoticons, useClickOutside } from "../shared";
import { wellFormedText } from "../shared/wellFormedText";
import { EMOJI_FONT } from "../shared/emojiFont";
import { hasImageItems, pastedImageFiles, sendTooltipKey, type ClipboardItemLike } from "./composerRules";
import { EmoticonPanel } from "./EmoticonPanel";

export interface ChatComposerProps {
  text: string;
  setText: (next: string | ((previous: string) => string)) => void;
  sending: boolean;
  isAuthed: boolean;
  nudging: boolean;
  canSend: boolean;
  pendingFiles: File[];
  buddyOffline: boolean;
  onAddFiles: (files: File[]) => void;
  onRemovePendingFile: (index: number) => void;
  onSend: () => void;
  onNudge: () => void;
  onTypingChange: () => void;
  fileInputRef: RefObject<HTMLInputElement | null>;
}

const roundButton = (active: boolean): CSSProperties => ({
  width: 36,
  height: 36,
  borderRadius: "50%",
  border: "1px solid #cfd8ea",
  background: active ? "#f0f3fa" : "#fff",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  fontSize: 18,
  fontFamily: EMOJI_FONT,
  padding: 0,
  cursor: "pointer",
});

/** Attachments, nudge, emoticons, the text field and the send button. Only the panel's state is its own. */
export function ChatComposer(props: ChatComposerProps) {
  const { text, setText, sending, isAuthed, nudging, canSend, pendingFiles, buddyOffline, fileInputRef } = props;
  const { t } = useTranslation();
  const [panelOpen, setPanelOpen] = useState(false);
  const emoticonRef = useRef<HTMLDivElement>(null);
  const closePanel = useCallback(() => setPanelOpen(false), []);
  useClickOutside(emoticonRef, closePanel, { enabled: panelOpen });

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    try {
      const items = Array.from(event.clipboardData?.items ?? []) as ClipboardItemLike[];
      if (!hasImageItems(items)) return;
      event.preventDefault();
      const files = pastedImageFiles(items, Date.now());
      if (files.length > 0) props.onAddFiles(files);
    } catch {
      // An unreadable clipboard ends the paste.
    }
  };

  const insertEmoticon = t("chat.insertEmoticon") || "Insert emoticon";
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center", gap: 12 }}>
        <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 10, minWidth: 0 }}>
          <input
            ref={fileInputRef}
            type="file"
            accept="image/*"
            multiple
            hidden
            disabled={sending}
            data-testid="chat-file-input"
            onChange={(e) => {
              const chosen = Array.from(e.currentTarget.files ?? []);
              if (chosen.length > 0) props.onAddFiles(chosen);
              e.currentTarget.value = "";
            }}
          />
          <button
            type="button"
            title={t("chat.attachImage")}
            aria-label={t("chat.attachImage")}
            disabled={sending || !isAuthed}
            onClick={() => fileInputRef.current?.click()}
            style={roundButton(sending)}
          >
            📎
          </button>
          <button
            type="button"
            title={nudging ? t("chat.nudging") : t("chat.nudge")}
            aria-label={t("chat.nudge")}
            disabled={sending || nudging || !isAuthed}
            onClick={props.onNudge}
            style={roundButton(sending || nudging)}
          >
            👋
          </button>
          <div ref={emoticonRef} style={{ position: "relative" }}>
            <button
              type="button"
              title={insertEmoticon}
              aria-label={insertEmoticon}
              aria-expanded={panelOpen}
              disabled={sending || !isAuthed}
              onClick={() => setPanelOpen((open) => !open)}
              style={roundButton(panelOpen)}
            >
              😊
            </button>
            {panelOpen && (
              <EmoticonPanel
                onPick={(emoji) => {
                  setText((previous) => previous + emoji);
                  setPanelOpen(false);
                }}
              />
            )}
          </div>
          {pendingFiles.map((file, index) => (
            <span
              key={`${index}:${file.name}`}
              data-testid="chat-pending-file"
              style={{ display: "inline-flex", alignItems: "center", gap: 4, border: "1px solid #cfd8ea", borderRadius: 999, padding: "2px 8px", fontSize: 12, background: "#fff" }}
            >
              <span title={file.name} style={{ maxWidth: 240, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                {file.name}
              </span>
              <button
                type="button"
                title={t("chat.remove")}
                aria-label={t("chat.remove")}
                disabled={sending}
                onClick={() => props.onRemovePendingFile(index)}
                style={{ border: "none", background: "transparent", cursor: "pointer", padding: 0 }}
              >
                ×
              </button>
            </span>
          ))}
        </div>
        {sending && <span style={{ fontSize: 12, opacity: 0.7, whiteSpace: "nowrap" }}>{t("chat.uploading")}</span>}
      </div>
      <div style={{ display: "flex", alignItems: "flex-start", gap: 8 }}>
        <textarea
          value={text}
          placeholder={t("chat.placeholder")}
          disabled={sending || !isAuthed}
          onChange={(e) => {
            setText(applyEmoticons(wellFormedText(e.currentTarget.value)));
            props.onTypingChange();
          }}
          onKeyDown={(e) => {
            if (e.key !== "Enter" || e.shiftKey) return;
            e.preventDefault();
            if (!sending && isAuthed) props.onSend();
          }}
          onPaste={onPaste}
          style={{
            flex: 1,
            minWidth: 0,
            resize: "vertical",
            minHeight: 60,
            maxHeight: 200,
            padding: 8,
            borderRadius: 8,
            border: "1px solid #cfd8ea",
            fontSize: 14,
            lineHeight: 1.4,
            fontFamily: "inherit",
          }}
        />
        <button
          type="button"
          disabled={!canSend}
          title={t(sendTooltipKey({ canSend, isAuthed, buddyOffline }))}
          onClick={props.onSend}
          style={{
            width: 110,
            borderRadius: 999,
            border: "none",
            fontWeight: 600,
            padding: "10px 0",
            background: canSend ? "#2a7afe" : "#cfd8ea",
            color: canSend ? "#fff" : "#6b7a99",
            boxShadow: canSend ? "0 2px 8px rgba(42, 122, 254, 0.35)" : "none",
            cursor: canSend ? "pointer" : "default",
          }}
        >
          {t("chat.send")}
        </button>
      </div>
    </div>
  );
}
