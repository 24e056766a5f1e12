import { EMOJI_FONT } from "../shared/emojiFont";
import { EMOTICON_PANEL_ITEMS } from "./composerRules";

/** The emoji grid, placed above the emoticon button that holds it. */
export function EmoticonPanel({ onPick }: { onPick: (emoji: string) => void }) {
  return (
    <div
      role="menu"
      style={{
        position: "absolute",
        left: 0,
        bottom: 45,
        zIndex: 1000,
        background: "#fff",
        border: "1px solid #d1d5db",
        borderRadius: 12,
        padding: 8,
        boxShadow: "0 6px 18px rgba(0, 0, 0, 0.15)",
        display: "grid",
        gridTemplateColumns: "repeat(8, 1fr)",
        gap: 4,
        maxHeight: 260,
        overflowY: "auto",
        width: 8 * 32 + 7 * 4,
      }}
    >
      {EMOTICON_PANEL_ITEMS.map((emoji) => (
        <button
          key={emoji}
          type="button"
          role="menuitem"
          title={emoji}
          className="chat-emoji-item"
          onClick={() => onPick(emoji)}
          style={{ fontSize: 20, fontFamily: EMOJI_FONT, border: "none", background: "transparent", borderRadius: 6, cursor: "pointer", padding: 2 }}
        >
          {emoji}
        </button>
      ))}
    </div>
  );
}
