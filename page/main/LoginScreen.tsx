import { useEffect, useState, type CSSProperties, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { APP_NAME, toUserErrorMessage } from "../shared";
import { installAudioUnlock } from "../desktop";
import { markAfterPaint, PAINT_MARKS } from "../shared/paintMark";
import { LOGO_URL } from "./panels";
import { LoginField as Field, loginInputStyle } from "./LoginField";
import { canSubmit, planSubmit, type LoginFields, type LoginMode } from "./loginForm";
import { forgetRemembered, lookUpRemembered, rememberTypedEmail } from "./rememberedEmail";
import type { SignOutReason } from "./signOutReason";

export interface LoginScreenProps {
  onLogin: (email: string, password: string) => Promise<unknown>;
  onRegister: (email: string, password: string, displayName: string, inviteCode: string) => Promise<unknown>;
  /** The failure that ended the last session, shown until the next submit. */
  signedOutBecause?: SignOutReason | null;
}

const areaStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  background: "#f0f4ff",
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
  fontFamily: "system-ui",
  overflow: "auto",
};
const cardStyle: CSSProperties = {
  marginTop: 50,
  width: 320,
  maxWidth: "90%",
  background: "#ffffff",
  borderRadius: 12,
  padding: 16,
  boxShadow: "0 6px 20px rgba(0,0,0,0.10)",
};
const avatarBoxStyle: CSSProperties = {
  width: 40,
  height: 40,
  borderRadius: 8,
  overflow: "hidden",
  background: "#dfe7fb",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  flexShrink: 0,
};
const boxStyle = (background: string, border: string, color: string): CSSProperties => ({
  background,
  border: `1px solid ${border}`,
  color,
  borderRadius: 8,
  padding: 8,
  fontSize: 13,
});
const linkButtonStyle: CSSProperties = {
  background: "none",
  border: "none",
  color: "#2a55c8",
  cursor: "pointer",
  padding: 0,
  fontSize: 13,
};

const EMPTY_FIELDS: LoginFields = { email: "", password: "", displayName: "", inviteCode: "" };

/** Sign-in with e-mail and password, or registration with an invite code. */
export function LoginScreen({ onLogin, onRegister, signedOutBecause }: LoginScreenProps) {
  const { t } = useTranslation();
  const [mode, setMode] = useState<LoginMode>("login");
  const [fields, setFields] = useState<LoginFields>(EMPTY_FIELDS);
  const [error, setError] = useState<string | null>(() =>
    signedOutBecause ? toUserErrorMessage(signedOutBecause.error, signedOutBecause.options) : null,
  );
  const [notice, setNotice] = useState<string | null>(null);
  const [avatar, setAvatar] = useState("");
  const [remembered, setRemembered] = useState(false);

  useEffect(() => {
    installAudioUnlock();
    let removed = false;
    void lookUpRemembered().then((found) => {
      if (removed || !found) return;
      if (found.avatar) setAvatar(found.avatar);
      setRemembered(found.email !== "");
      if (found.email) setFields((current) => ({ ...current, email: found.email }));
      setMode("login");
    });
    return () => {
      removed = true;
    };
  }, []);

  useEffect(() => rememberTypedEmail(fields.email), [fields.email]);

  useEffect(() => markAfterPaint(PAINT_MARKS.SIGN_IN), []);

  const change = (name: keyof LoginFields) => (value: string) => setFields((current) => ({ ...current, [name]: value }));

  async function submit(event: FormEvent) {
    event.preventDefault();
    setError(null);
    const plan = planSubmit(mode, fields);
    try {
      switch (plan.kind) {
        case "notice":
          setNotice(t(plan.key));
          return;
        case "error":
          setError(t(plan.key));
          return;
        case "login":
          await onLogin(plan.email, plan.password);
          return;
        case "register":
          await onRegister(plan.email, plan.password, plan.displayName, plan.inviteCode);
          return;
      }
    } catch (failure) {
      setError(toUserErrorMessage(failure, { actionKey: mode === "login" ? "actions.login" : "actions.createAccount" }));
    }
  }

  async function forgetMe() {
    await forgetRemembered();
    setAvatar("");
    setFields((current) => ({ ...current, email: "" }));
    setRemembered(false);
    setMode("register");
  }

  const title = mode === "register" ? t("auth.createAccount") : remembered ? t("auth.welcomeBack") : t("common.login");

  return (
    <div style={areaStyle}>
      <img src={LOGO_URL} alt={APP_NAME} style={{ width: 200, maxWidth: "70%" }} />
      <div style={cardStyle}>
        <div style={{ display: "flex", alignItems: "center", gap: 10, marginBottom: 12 }}>
          <div style={avatarBoxStyle}>
            {avatar ? (
              <img src={avatar} alt="Avatar" style={{ width: "100%", height: "100%", objectFit: "cover" }} />
            ) : (
              <span aria-hidden="true" style={{ fontSize: 12, fontWeight: 700 }}>
                OL
              </span>
            )}
          </div>
          <h1 style={{ fontSize: 18, margin: 0 }}>{title}</h1>
        </div>
        <form onSubmit={submit} autoComplete="off" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
          <Field type="email" placeholder={t("auth.email")} value={fields.email} onChange={change("email")} />
          <Field type="password" placeholder={t("auth.password")} value={fields.password} onChange={change("password")} />
          {mode === "register" && (
            <>
              <Field placeholder={t("auth.displayName")} value={fields.displayName} onChange={change("displayName")} />
              <Field placeholder={t("auth.inviteCode")} value={fields.inviteCode} onChange={change("inviteCode")} />
            </>
          )}
          {error && (
            <div role="alert" style={boxStyle("#ffecec", "#ffb3b3", "#8b0000")}>
              {error}
            </div>
          )}
          {notice && (
            <div role="status" style={boxStyle("#b3dcec", "#b3dfff", "#00208b")}>
              {notice}
            </div>
          )}
          <button type="submit" disabled={!canSubmit(mode, fields)} style={{ ...loginInputStyle, background: "#2a55c8", color: "#fff", border: "none", cursor: "pointer" }}>
            {mode === "login" ? t("common.login") : t("auth.createAccount")}
          </button>
          {remembered ? (
            <div style={{ textAlign: "right" }}>
              <button type="button" onClick={() => void forgetMe()} style={linkButtonStyle}>
                {t("auth.forgetMe")}
              </button>
            </div>
          ) : (
            <button type="button" onClick={() => setMode((m) => (m === "login" ? "register" : "login"))} style={linkButtonStyle}>
              {mode === "login" ? t("auth.needInvite") : t("auth.backToLogin")}
            </button>
          )}
        </form>
      </div>
    </div>
  );
}
