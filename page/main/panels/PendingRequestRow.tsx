import type { CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import type { PendingRequest } from "../../shared";
import { SHOWN_LIMIT, shownText } from "../../shared/shownText";

export interface PendingRequestRowProps {
  request: PendingRequest;
  onAccept?: (userId: number) => void;
  onDecline?: (userId: number) => void;
  /** Weight of the display name: the list shows it bold, the dialog semi-bold. */
  nameWeight: number;
}

/** Any direction other than "outgoing" is a request the user received. */
export const isOutgoing = (request: PendingRequest) => request.requestDirection === "outgoing";

const rowStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 8, padding: "6px 0", borderBottom: "1px solid #eef1f7" };
const smallStyle: CSSProperties = { fontSize: 12, opacity: 0.75 };
const buttonBase: CSSProperties = { fontSize: 12, borderRadius: 6, padding: "3px 8px", cursor: "pointer" };
const acceptStyle: CSSProperties = { ...buttonBase, border: "1px solid #b7e4cf", background: "#e8fff4" };
const declineStyle: CSSProperties = { ...buttonBase, border: "1px solid #f3c6c6", background: "#fff2f2" };

/** One buddy request: who, which way, and the answers to an incoming one. */
export function PendingRequestRow({ request, onAccept, onDecline, nameWeight }: PendingRequestRowProps) {
  const { t } = useTranslation();
  const outgoing = isOutgoing(request);
  return (
    <div style={rowStyle}>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ fontWeight: nameWeight, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
          {shownText(request.displayName, SHOWN_LIMIT.name)}
        </div>
        <div style={smallStyle}>{shownText(request.imId, SHOWN_LIMIT.name)}</div>
        <div style={smallStyle}>{outgoing ? "Request sent" : "Incoming request"}</div>
      </div>
      {outgoing ? (
        <span style={smallStyle}>Sent</span>
      ) : (
        <>
          <button type="button" style={acceptStyle} onClick={() => onAccept?.(request.userId)}>
            {t("common.accept")}
          </button>
          <button type="button" style={declineStyle} onClick={() => onDecline?.(request.userId)}>
            {t("common.decline")}
          </button>
        </>
      )}
    </div>
  );
}
