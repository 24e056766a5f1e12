import type { CSSProperties } from "react";

export interface SectionToggleProps {
  text: string;
  count: number;
  expanded: boolean;
  onToggle: () => void;
  /** What the section holds, for the accessible label ("pending requests", "group chats"). */
  what: string;
  textStyle?: CSSProperties;
}

const buttonStyle: CSSProperties = {
  width: "100%",
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  background: "transparent",
  border: "none",
  padding: "4px 0",
  cursor: "pointer",
  textAlign: "left",
  font: "inherit",
};

/** A full-width section header that collapses and expands its section. */
export function SectionToggle({ text, count, expanded, onToggle, what, textStyle }: SectionToggleProps) {
  const verb = expanded ? "Collapse" : "Expand";
  return (
    <button type="button" style={buttonStyle} title={verb} aria-label={`${verb} ${what}`} aria-expanded={expanded} onClick={onToggle}>
      <span style={textStyle}>
        {text} ({count})
      </span>
      <span aria-hidden="true">{expanded ? "▾" : "▸"}</span>
    </button>
  );
}
