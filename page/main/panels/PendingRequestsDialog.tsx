import type { CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import type { PendingRequest } from "../../shared";
import { Overlay } from "./Overlay";
import { PendingRequestRow } from "./PendingRequestRow";

export interface PendingRequestsDialogProps {
  open: boolean;
  pending: PendingRequest[];
  onClose: () => void;
  onAccept: (userId: number) => void;
  onDecline: (userId: number) => void;
}

const panelStyle: CSSProperties = {
  width: 380,
  maxWidth: "100%",
  background: "#fff",
  borderRadius: 14,
  padding: 14,
  boxShadow: "0 10px 30px rgba(0,0,0,0.2)",
};
const buttonStyle: CSSProperties = { fontSize: 12, border: "1px solid #cfd8ea", background: "#fff", borderRadius: 6, padding: "3px 8px", cursor: "pointer" };

/** Buddy requests in both directions, with the answers to the incoming ones. */
export function PendingRequestsDialog({ open, pending, onClose, onAccept, onDecline }: PendingRequestsDialogProps) {
  const { t } = useTranslation();
  if (!open) return null;
  return (
    <Overlay background="rgba(0,0,0,0.35)" zIndex={9999} onBackdropPress={onClose} label={t("pending.title")} panelStyle={panelStyle}>
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", marginBottom: 8 }}>
        <span style={{ fontWeight: 600 }}>{t("pending.title")}</span>
        <button type="button" style={buttonStyle} onClick={onClose}>
          {t("common.close")}
        </button>
      </div>
      {pending.length === 0 ? (
        <div style={{ fontSize: 13, opacity: 0.75 }}>{t("pending.none")}</div>
      ) : (
        <div style={{ maxHeight: 320, overflowY: "auto" }}>
          {pending.map((request) => (
            <PendingRequestRow key={request.userId} request={request} onAccept={onAccept} onDecline={onDecline} nameWeight={600} />
          ))}
        </div>
      )}
    </Overlay>
  );
}
