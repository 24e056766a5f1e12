import { useMemo, useState, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { createInvite, listMyInvites, revokeInvite, toUserErrorMessage, type Invite } from "../../shared";
import { InviteRow } from "./InviteRow";
import { COPIED_MARK_MS, MAX_ACTIVE_INVITES, splitInvites } from "./invites";
import { Overlay } from "./Overlay";
import { useCopiedMark } from "./useCopiedMark";
import { useLoadOnOpen } from "./useLoadOnOpen";

export interface InvitesDialogProps {
  open: boolean;
  onClose: () => void;
}

const panelStyle: CSSProperties = {
  width: 460,
  maxWidth: "100%",
  maxHeight: "80vh",
  overflowY: "auto",
  background: "#fff",
  borderRadius: 12,
  padding: 20,
  boxShadow: "0 10px 30px rgba(0,0,0,0.2)",
};
const headingStyle: CSSProperties = { fontSize: 11, fontWeight: 700, textTransform: "uppercase", letterSpacing: "0.04em", marginTop: 12 };
const closeStyle: CSSProperties = { border: "none", background: "transparent", fontSize: 18, lineHeight: 1, cursor: "pointer" };

async function copyToClipboard(code: string | Promise<string>): Promise<boolean> {
  try {
    if (typeof code !== "string" && typeof ClipboardItem === "function" && navigator.clipboard.write) {
      // Claimed now, while the press still counts as the user's gesture, and filled when the code
      // arrives: a write begun after the server's answer is refused and the old text stays.
      const text = code.then((c) => new Blob([c], { type: "text/plain" }));
      await navigator.clipboard.write([new ClipboardItem({ "text/plain": text })]);
    } else {
      await navigator.clipboard.writeText(await code);
    }
    return true;
  } catch {
    return false;
  }
}

/** Invite codes for new accounts: create (copied at once), copy, revoke, and the used and expired ones. */
export function InvitesDialog({ open, onClose }: InvitesDialogProps) {
  const { t } = useTranslation();
  const [invites, setInvites] = useState<Invite[]>([]);
  const [loading, setLoading] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [copied, markCopied] = useCopiedMark(COPIED_MARK_MS);

  // Each opening shows "…" and no old error from its first frame on, until the fresh list arrives.
  const [shownOpen, setShownOpen] = useState(false);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) {
      setLoading(true);
      setError(null);
    }
  }

  useLoadOnOpen(open, listMyInvites, setInvites, setError, setLoading);

  // Made again whenever the list changes, with the time of that moment.
  const { active, history } = useMemo(() => splitInvites(invites, Date.now()), [invites]);

  const copy = async (code: string) => {
    if (await copyToClipboard(code)) markCopied(code);
  };

  const generate = async () => {
    setGenerating(true);
    setError(null);
    const created = createInvite();
    const copying = copyToClipboard(created.then((invite) => invite.code));
    try {
      const invite = await created;
      setInvites((current) => [invite, ...current]);
      if (await copying) markCopied(invite.code);
    } catch (failure) {
      setError(toUserErrorMessage(failure));
    } finally {
      setGenerating(false);
    }
  };

  const revoke = async (code: string) => {
    try {
      await revokeInvite(code);
      setInvites((current) => current.filter((invite) => invite.code !== code));
    } catch (failure) {
      setError(toUserErrorMessage(failure));
    }
  };

  if (!open) return null;

  const full = active.length >= MAX_ACTIVE_INVITES;
  const row = (invite: Invite, index: number) => (
    <InviteRow key={`${invite.code}:${index}`} invite={invite} copied={copied === invite.code} onCopy={copy} onRevoke={revoke} />
  );

  return (
    <Overlay background="rgba(0,0,0,0.35)" zIndex={1000} onBackdropPress={onClose} label={t("invites.title")} panelStyle={panelStyle}>
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between" }}>
        <div style={{ fontSize: 16, fontWeight: 700 }}>{t("invites.title")}</div>
        <button type="button" style={closeStyle} aria-label={t("common.close")} onClick={onClose}>
          ×
        </button>
      </div>
      <p style={{ fontSize: 13, color: "#4a6591", margin: "8px 0" }}>{t("invites.description")}</p>
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: 8 }}>
        <span style={{ fontSize: 13 }}>{t("invites.activeCount", { count: active.length, max: MAX_ACTIVE_INVITES })}</span>
        <button
          type="button"
          disabled={generating || full}
          style={{ fontSize: 12, padding: "5px 10px", borderRadius: 8, cursor: generating ? "wait" : undefined }}
          onClick={() => void generate()}
        >
          {t("invites.generate")}
        </button>
      </div>
      {error && <div style={{ fontSize: 12, color: "#b91c1c", marginTop: 8 }}>{error}</div>}
      {loading ? (
        <div style={{ marginTop: 12 }}>…</div>
      ) : invites.length === 0 ? (
        <div style={{ marginTop: 12, textAlign: "center", fontSize: 13 }}>{t("invites.none")}</div>
      ) : (
        <>
          {active.length > 0 && (
            <section>
              <div style={{ ...headingStyle, color: "#2b64d4" }}>{t("invites.active")}</div>
              {active.map(row)}
            </section>
          )}
          {history.length > 0 && (
            <section>
              <div style={{ ...headingStyle, color: "#6b7a99" }}>{t("invites.history")}</div>
              {history.map(row)}
            </section>
          )}
        </>
      )}
    </Overlay>
  );
}
