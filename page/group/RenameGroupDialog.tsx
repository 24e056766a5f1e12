import { useEffect, useId, useRef } from "react";
import { useTranslation } from "react-i18next";
import { tr } from "./translate";

export interface RenameGroupDialogProps {
  open: boolean;
  newName: string;
  currentName: string;
  setNewName: (name: string) => void;
  onCancel: () => void;
  onSubmit: () => void;
}

export function RenameGroupDialog({ open, newName, currentName, setNewName, onCancel, onSubmit }: RenameGroupDialogProps) {
  const { t } = useTranslation();
  const inputRef = useRef<HTMLInputElement>(null);
  const titleId = useId();

  useEffect(() => {
    if (open) inputRef.current?.focus();
  }, [open]);

  if (!open) return null;
  const trimmed = newName.trim();
  const canRename = trimmed !== "" && trimmed !== currentName;
  return (
    <div
      data-testid="rename-shade"
      onClick={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
      style={{ position: "fixed", inset: 0, background: "rgba(0,0,0,0.5)", zIndex: 1000, display: "flex", alignItems: "center", justifyContent: "center" }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        style={{ width: 400, maxWidth: "90%", background: "#fff", borderRadius: 12, padding: 18, boxSizing: "border-box", boxShadow: "0 10px 30px rgba(0,0,0,0.25)" }}
      >
        <h2 id={titleId} style={{ fontSize: 16, margin: "0 0 12px" }}>
          {tr(t, "groupChat.renameTitle", "Rename Group Chat")}
        </h2>
        <input
          ref={inputRef}
          value={newName}
          placeholder={tr(t, "groupChat.enterNewName", "Enter new name")}
          onChange={(e) => setNewName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              onSubmit();
            } else if (e.key === "Escape") {
              e.preventDefault();
              onCancel();
            }
          }}
          style={{ width: "100%", padding: 8, borderRadius: 8, border: "1px solid #cfd8ea", boxSizing: "border-box", font: "inherit" }}
        />
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 14 }}>
          <button type="button" onClick={onCancel} style={{ padding: "6px 14px", borderRadius: 8, border: "1px solid #cfd8ea", background: "#fff" }}>
            {tr(t, ["common.cancel", "actions.cancel"], "Cancel")}
          </button>
          <button
            type="button"
            onClick={onSubmit}
            disabled={!canRename}
            style={{
              padding: "6px 14px",
              borderRadius: 8,
              border: "none",
              ...(canRename ? { background: "#2a7afe", color: "#fff" } : { background: "#cfd8ea", color: "#6b7a99" }),
            }}
          >
            {tr(t, "groupChat.rename", "Rename")}
          </button>
        </div>
      </div>
    </div>
  );
}
