import { useState, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { presenceColor, type DefaultAvatar, type PresenceState, type StatusChoice } from "../../shared";
import { SHOWN_LIMIT, shownText } from "../../shared/shownText";
import { AvatarPicker } from "./AvatarPicker";
import { IconButton } from "./IconButton";
import { LOGO_URL } from "./images";
import { InlineEditableText } from "./InlineEditableText";
import { Modal } from "./Modal";
import { initialLetter, PENDING_TITLE, pendingTitle, shownStatus, STATUS_CHOICES } from "./profileHeader";
import { SettingsPanel } from "./SettingsPanel";
import { useAvatarPicker } from "./useAvatarPicker";

export interface ProfileHeaderProps {
  appName: string;
  meName: string;
  status: StatusChoice | string;
  effectiveStatus: PresenceState | string;
  avatarSrc: string;
  nowPlayingText: string;
  awayMessage: string;
  language: string;
  pendingCount: number;
  onChangeStatus: (status: StatusChoice) => void;
  onChangeNowPlaying: (text: string) => void;
  onChangeDisplayName: (name: string) => void;
  onChangeAwayMessage: (message: string) => void;
  onChangeLanguage: (language: "en" | "da") => void;
  onPickAvatar: (file: File) => unknown;
  onPickDefaultAvatar: (id: DefaultAvatar["id"]) => unknown;
  onAddBuddy: () => void;
  onInvite?: () => void;
  onStartGroupChat?: () => void;
  onOpenPending: () => void;
  onLogout: () => void;
}

const logoStyle: CSSProperties = { position: "absolute", top: 0, right: 0, height: 20, opacity: 0.85, pointerEvents: "none" };
const avatarBoxBase: CSSProperties = {
  width: 60,
  height: 60,
  padding: 4,
  boxSizing: "border-box",
  borderRadius: 8,
  boxShadow: "0 2px 6px rgba(0,0,0,0.12)",
  background: "#fff",
  cursor: "pointer",
  flex: "none",
};
const initialStyle: CSSProperties = {
  width: "100%",
  height: "100%",
  borderRadius: 5,
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  fontSize: 14,
  fontWeight: 600,
  color: "#375c9b",
  background: "#e6eefc",
};
const selectStyle: CSSProperties = {
  appearance: "none",
  WebkitAppearance: "none",
  fontSize: 12,
  padding: "2px 16px 2px 6px",
  border: "1px solid #cfd8ea",
  borderRadius: 6,
  background: "#fff",
  cursor: "pointer",
};
const arrowStyle: CSSProperties = { position: "absolute", right: 5, top: "50%", transform: "translateY(-50%)", fontSize: 8, color: "#6b7280", pointerEvents: "none" };
const badgeStyle: CSSProperties = {
  position: "absolute",
  top: -6,
  right: -6,
  minWidth: 14,
  height: 14,
  boxSizing: "border-box",
  padding: "0 3px",
  borderRadius: 7,
  background: "#d33",
  color: "#fff",
  fontSize: 9,
  lineHeight: "14px",
  textAlign: "center",
};

// A callback that may return a promise, settled either way; the picker closes after it.
const settle = (action: () => unknown) => Promise.resolve().then(action).catch(() => undefined);

/** The top of the main window: who the user is, how they are shown, and the way to every action. */
export function ProfileHeader(props: ProfileHeaderProps) {
  const { t } = useTranslation();
  const picker = useAvatarPicker();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const { meName, status, avatarSrc, pendingCount } = props;

  const closeSettings = () => {
    // Leaving the panel commits the field being edited, whichever way it is closed.
    const active = document.activeElement;
    if (active instanceof HTMLElement) active.blur();
    setSettingsOpen(false);
  };

  return (
    <div style={{ position: "relative" }}>
      <img src={LOGO_URL} alt={props.appName} style={logoStyle} />
      <div style={{ display: "flex", gap: 10, alignItems: "center" }}>
        <button
          type="button"
          title="Click to change picture"
          style={{ ...avatarBoxBase, border: `2px solid ${presenceColor(shownStatus(status, props.effectiveStatus))}` }}
          onClick={picker.open}
        >
          {avatarSrc ? (
            <img src={avatarSrc} alt="Avatar" style={{ width: "100%", height: "100%", objectFit: "cover", borderRadius: 5, display: "block" }} />
          ) : (
            <span style={initialStyle}>{initialLetter(meName)}</span>
          )}
        </button>
        <div style={{ display: "flex", flexDirection: "column", gap: 4, minWidth: 0, flex: 1 }}>
          <div style={{ fontSize: 14, fontWeight: 600, opacity: 0.75, paddingRight: 60, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
            {shownText(meName, SHOWN_LIMIT.name)}
          </div>
          <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
            <span style={{ position: "relative", display: "inline-block" }}>
              <select style={selectStyle} value={status} onChange={(event) => props.onChangeStatus(event.target.value as StatusChoice)}>
                {STATUS_CHOICES.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
              </select>
              <span style={arrowStyle} aria-hidden="true">
                ▼
              </span>
            </span>
            <IconButton glyph="✎" title={t("settings.title")} onClick={() => setSettingsOpen(true)} />
          </div>
          <InlineEditableText
            prefix="♫ "
            value={props.nowPlayingText}
            placeholder="Set now playing…"
            title="Click to edit now playing"
            onCommit={props.onChangeNowPlaying}
          />
        </div>
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 6, marginTop: 10 }}>
        <IconButton glyph="＋" fontSize={13} title="Add buddy" onClick={props.onAddBuddy} />
        {props.onInvite && <IconButton glyph={"🎟\uFE0F"} title="Invite a friend" onClick={props.onInvite} />}
        {props.onStartGroupChat && <IconButton glyph="💬" title="Start group chat" onClick={props.onStartGroupChat} />}
        <IconButton glyph={"✉\uFE0F"} title={pendingTitle(pendingCount)} onClick={props.onOpenPending}>
          {pendingCount > 0 && (
            <span style={badgeStyle} title={PENDING_TITLE}>
              {pendingCount}
            </span>
          )}
        </IconButton>
        <span style={{ flex: 1 }} />
        <IconButton glyph="⏻" palette="danger" title={t("header.logout")} onClick={props.onLogout} />
      </div>

      <Modal open={picker.isOpen} title="Choose a profile picture" onClose={picker.close}>
        <AvatarPicker
          avatars={picker.avatars}
          loading={picker.loading}
          error={picker.error}
          images={picker.images}
          onCancel={picker.close}
          onUpload={(file) => void settle(() => props.onPickAvatar(file)).then(picker.close)}
          onPickDefault={(id) => void settle(() => props.onPickDefaultAvatar(id)).then(picker.close)}
        />
      </Modal>
      <Modal open={settingsOpen} title={t("settings.title")} onClose={closeSettings}>
        <SettingsPanel
          meName={meName}
          awayMessage={props.awayMessage}
          language={props.language}
          onChangeDisplayName={props.onChangeDisplayName}
          onChangeAwayMessage={props.onChangeAwayMessage}
          onChangeLanguage={props.onChangeLanguage}
          onDone={closeSettings}
        />
      </Modal>
    </div>
  );
}
