import type { CSSProperties } from "react";

export interface LoadEarlierButtonProps {
  label: string;
  onClick: () => void;
  /** While earlier lines are being fetched: shown greyed and not clickable. */
  busy?: boolean;
  /** The row's margin, which differs between the lists. */
  margin: CSSProperties["margin"];
}

/** The button above a message list that shows earlier lines. */
export function LoadEarlierButton({ label, onClick, busy = false, margin }: LoadEarlierButtonProps) {
  return (
    <div style={{ display: "flex", justifyContent: "center", margin }}>
      <button
        type="button"
        disabled={busy}
        onClick={onClick}
        style={{
          borderRadius: 999,
          border: "1px solid #cfd8ea",
          padding: "4px 12px",
          color: "#375c9b",
          fontSize: 12,
          fontWeight: 600,
          background: busy ? "#f0f3fa" : "#fff",
          cursor: busy ? "default" : "pointer",
        }}
      >
        {label}
      </button>
    </div>
  );
}
