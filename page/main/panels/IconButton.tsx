import { useState, type CSSProperties, type ReactNode } from "react";
import { EMOJI_FONT } from "../../shared/emojiFont";

export interface IconButtonProps {
  onClick?: () => void;
  /** Tooltip and accessible label. */
  title: string;
  glyph: string;
  children?: ReactNode;
  fontSize?: number;
  palette?: string;
}

interface Palette {
  border: string;
  background: string;
  hoverBorder: string;
  hoverBackground: string;
  color?: string;
}

const DEFAULT_PALETTE: Palette = { border: "#cfd8ea", background: "#ffffff", hoverBorder: "#8bbaff", hoverBackground: "#eef6ff" };
const DANGER_PALETTE: Palette = {
  border: "#fecdd3",
  background: "#fff1f2",
  hoverBorder: "#fb7185",
  hoverBackground: "#ffe4e6",
  color: "#b91c1c",
};

/** The palette for a `palette` prop: "danger", or the default for anything else. */
export function paletteFor(palette: string | undefined): Palette {
  return palette === "danger" ? DANGER_PALETTE : DEFAULT_PALETTE;
}

/** A square glyph button; its children (a badge) can sit on its corner. */
export function IconButton({ onClick, title, glyph, children, fontSize = 12, palette }: IconButtonProps) {
  const [hover, setHover] = useState(false);
  const colours = paletteFor(palette);
  const style: CSSProperties = {
    position: "relative",
    width: 24,
    height: 24,
    padding: 0,
    boxSizing: "border-box",
    display: "inline-flex",
    alignItems: "center",
    justifyContent: "center",
    borderRadius: 4,
    border: `1px solid ${hover ? colours.hoverBorder : colours.border}`,
    background: hover ? colours.hoverBackground : colours.background,
    color: colours.color ?? "inherit",
    fontSize,
    fontWeight: 800,
    lineHeight: 1,
    cursor: "pointer",
    transform: hover ? "translateY(-1px)" : "none",
    transition: "background-color 120ms, border-color 120ms, transform 80ms",
  };
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      style={style}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
    >
      <span style={{ fontFamily: EMOJI_FONT }}>{glyph}</span>
      {children}
    </button>
  );
}
