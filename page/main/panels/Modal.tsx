import type { CSSProperties, ReactNode } from "react";
import { Overlay } from "./Overlay";

export interface ModalProps {
  open: boolean;
  title: ReactNode;
  onClose: () => void;
  children?: ReactNode;
}

const panelStyle: CSSProperties = {
  width: 380,
  maxWidth: "100%",
  maxHeight: "80vh",
  background: "#f6f6f6",
  border: "1px solid #8d8d8d",
  borderRadius: 6,
  boxShadow: "0 8px 24px rgba(0,0,0,0.18)",
  display: "flex",
  flexDirection: "column",
  overflow: "hidden",
};

const titleBarStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  gap: 8,
  padding: "6px 8px 6px 12px",
  borderBottom: "1px solid #c9c9c9",
};

const closeStyle: CSSProperties = {
  border: "1px solid #b9b9b9",
  background: "#fff",
  borderRadius: 4,
  fontSize: 11,
  lineHeight: 1,
  padding: "3px 6px",
  cursor: "pointer",
};

/** A titled panel over a dimmed window; a press on the dimmed part closes it. No keyboard handling of its own. */
export function Modal({ open, title, onClose, children }: ModalProps) {
  if (!open) return null;
  return (
    <Overlay
      background="rgba(0,0,0,0.25)"
      zIndex={9999}
      onBackdropPress={onClose}
      label={typeof title === "string" ? title : undefined}
      panelStyle={panelStyle}
    >
      <div style={titleBarStyle}>
        <div style={{ fontSize: 13, fontWeight: 600 }}>{title}</div>
        <button type="button" style={closeStyle} onClick={onClose}>
          X
        </button>
      </div>
      <div style={{ padding: 12, overflowY: "auto", minHeight: 0 }}>{children}</div>
    </Overlay>
  );
}
