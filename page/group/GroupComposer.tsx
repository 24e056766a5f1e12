import type { KeyboardEvent, RefObject } from "react";
import { wellFormedText } from "../shared/wellFormedText";

export interface GroupComposerProps {
  text: string;
  setText: (text: string) => void;
  textareaRef: RefObject<HTMLTextAreaElement | null>;
  placeholder: string;
  onKeyDown: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
  onSend: () => void;
  canSend: boolean;
  sendButtonLabel: string;
  /** The pumpkin group's narrow button. */
  isTta: boolean;
}

export function GroupComposer({ text, setText, textareaRef, placeholder, onKeyDown, onSend, canSend, sendButtonLabel, isTta }: GroupComposerProps) {
  return (
    <div style={{ display: "flex", gap: 8, alignItems: "stretch", padding: "8px 12px 12px" }}>
      <textarea
        ref={textareaRef}
        value={text}
        placeholder={placeholder}
        onChange={(e) => setText(wellFormedText(e.target.value))}
        onKeyDown={onKeyDown}
        style={{
          flex: 1,
          minWidth: 0,
          height: 60,
          minHeight: 60,
          maxHeight: 200,
          resize: "vertical",
          padding: 8,
          borderRadius: 8,
          border: "1px solid #cfd8ea",
          font: "inherit",
          boxSizing: "border-box",
        }}
      />
      <button
        type="button"
        onClick={onSend}
        disabled={!canSend}
        style={{
          width: isTta ? 56 : 110,
          flex: "none",
          border: "none",
          borderRadius: 8,
          fontWeight: 700,
          fontSize: isTta ? 22 : 14,
          cursor: canSend ? "pointer" : "default",
          ...(canSend
            ? { background: "#2a7afe", color: "#fff", boxShadow: "0 2px 6px rgba(42,122,254,0.35)" }
            : { background: "#cfd8ea", color: "#6b7a99" }),
        }}
      >
        {sendButtonLabel}
      </button>
    </div>
  );
}
