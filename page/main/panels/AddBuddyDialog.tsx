import { useEffect, useRef, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { errorBannerStyle, textFieldStyle } from "./dialogStyles";
import { Overlay } from "./Overlay";

export interface AddBuddyDialogProps {
  open: boolean;
  value: string;
  /** The window's error banner, drawn above the panel: under the backdrop it could not be read. */
  error?: string;
  onChange: (value: string) => void;
  onClose: () => void;
  onSubmit: () => void;
}

/** The form of an IM ID, shown in the hint. */
export const IM_ID_FORMAT = "XXX XXX XXX";

const panelStyle: CSSProperties = {
  width: 420,
  maxWidth: "100%",
  background: "#fff",
  borderRadius: 12,
  padding: 14,
  boxShadow: "0 10px 30px rgba(0,0,0,0.2)",
};
const inputStyle: CSSProperties = { ...textFieldStyle, margin: "10px 0" };
const buttonStyle: CSSProperties = { fontSize: 13, borderRadius: 8, padding: "5px 12px", cursor: "pointer", border: "1px solid #cfd8ea", background: "#fff" };

/** Sends a buddy request by IM ID; the main window checks and sends what was typed. */
export function AddBuddyDialog({ open, value, error, onChange, onClose, onSubmit }: AddBuddyDialogProps) {
  const { t } = useTranslation();
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (open) inputRef.current?.focus();
  }, [open]);

  if (!open) return null;
  // No stacking level of its own: it lies above the window's content by document order.
  return (
    <Overlay
      background="rgba(0,0,0,0.35)"
      onBackdropPress={onClose}
      label={t("addBuddy.title")}
      panelStyle={panelStyle}
      above={
        error ? (
          <div role="alert" style={errorBannerStyle}>
            {error}
          </div>
        ) : undefined
      }
    >
      <div style={{ fontWeight: 700, fontSize: 15 }}>{t("addBuddy.title")}</div>
      <div style={{ fontSize: 12, opacity: 0.75, marginTop: 4 }}>{t("addBuddy.hint", { format: IM_ID_FORMAT })}</div>
      <input
        ref={inputRef}
        style={inputStyle}
        value={value}
        placeholder="483 921 774"
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") onSubmit();
        }}
      />
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
        <button type="button" style={buttonStyle} onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button type="button" style={{ ...buttonStyle, background: "#2a7afe", color: "#fff", borderColor: "#2a7afe" }} onClick={onSubmit}>
          {t("addBuddy.submit")}
        </button>
      </div>
    </Overlay>
  );
}
