import { useEffect, useRef, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { textFieldStyle } from "./dialogStyles";
import { Overlay } from "./Overlay";

export interface ReauthDialogProps {
  open: boolean;
  email: string;
  password: string;
  loading: boolean;
  reason: string;
  error: string;
  onEmailChange: (email: string) => void;
  onPasswordChange: (password: string) => void;
  onSubmit: () => void;
  onLogout: () => void;
}

const panelStyle: CSSProperties = {
  width: 420,
  maxWidth: "100%",
  background: "#fff",
  borderRadius: 14,
  padding: 16,
  boxShadow: "0 10px 30px rgba(0,0,0,0.25)",
};
const labelStyle: CSSProperties = { display: "block", fontSize: 12, marginTop: 10 };
const inputStyle: CSSProperties = { ...textFieldStyle, marginTop: 4 };
const errorStyle: CSSProperties = {
  color: "#8b0000",
  background: "#ffecec",
  border: "1px solid #ffb3b3",
  borderRadius: 8,
  padding: 8,
  fontSize: 12,
  marginTop: 10,
};

/** Sign in again after the server refused the session; it ends only by signing in or signing out. */
export function ReauthDialog(props: ReauthDialogProps) {
  const { open, email, password, loading, reason, error, onEmailChange, onPasswordChange, onSubmit, onLogout } = props;
  const { t } = useTranslation();
  const passwordRef = useRef<HTMLInputElement>(null);

  // The field exists only once the dialog has been drawn.
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => passwordRef.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  if (!open) return null;
  const canSubmit = !loading && email.trim() !== "" && password !== "";
  return (
    <Overlay background="rgba(0,0,0,0.45)" zIndex={10000} label={t("reauth.title")} panelStyle={panelStyle}>
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between" }}>
        <span style={{ fontWeight: 700, fontSize: 15 }}>{t("reauth.title")}</span>
        <button type="button" disabled={loading} onClick={onLogout}>
          {t("common.logout")}
        </button>
      </div>
      <div style={{ fontSize: 13, marginTop: 6 }}>{t("reauth.subtitle")}</div>
      {reason && <div style={{ fontSize: 12, marginTop: 4, opacity: 0.75 }}>{t("reauth.reason", { reason })}</div>}
      <label style={labelStyle}>
        {t("auth.email")}
        <input
          style={inputStyle}
          type="email"
          autoComplete="username"
          placeholder="you@example.com"
          value={email}
          disabled={loading}
          onChange={(event) => onEmailChange(event.target.value)}
        />
      </label>
      <label style={labelStyle}>
        {t("auth.password")}
        <input
          ref={passwordRef}
          style={inputStyle}
          type="password"
          autoComplete="current-password"
          value={password}
          disabled={loading}
          onChange={(event) => onPasswordChange(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") onSubmit();
          }}
        />
      </label>
      {error && <div style={errorStyle}>{error}</div>}
      <div style={{ display: "flex", justifyContent: "flex-end", marginTop: 12 }}>
        <button
          type="button"
          disabled={!canSubmit}
          style={{ opacity: loading ? 0.75 : 1, padding: "6px 14px", borderRadius: 8 }}
          onClick={onSubmit}
        >
          {loading ? t("reauth.loggingIn") : t("common.login")}
        </button>
      </div>
    </Overlay>
  );
}
