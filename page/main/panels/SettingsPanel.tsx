import { useState, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { textFieldStyle } from "./dialogStyles";
import { LANGUAGE_CHOICES } from "./profileHeader";

export interface SettingsPanelProps {
  meName: string;
  awayMessage: string;
  language: string;
  onChangeDisplayName: (name: string) => void;
  onChangeAwayMessage: (message: string) => void;
  onChangeLanguage: (language: "en" | "da") => void;
  onDone: () => void;
}

const labelStyle: CSSProperties = { display: "block", fontSize: 12, fontWeight: 600, marginTop: 10 };
const fieldStyle: CSSProperties = { ...textFieldStyle, fontSize: 13, marginTop: 4 };

/**
 * The settings panel's body. Its fields start from the props each time it is shown (it is mounted
 * afresh with every opening) and commit when they lose the focus.
 */
export function SettingsPanel(props: SettingsPanelProps) {
  const { meName, awayMessage, language, onChangeDisplayName, onChangeAwayMessage, onChangeLanguage, onDone } = props;
  const { t } = useTranslation();
  const [name, setName] = useState(meName);
  const [away, setAway] = useState(awayMessage);

  const commitName = () => {
    const next = name.trim();
    if (next !== "" && next !== meName) onChangeDisplayName(next);
  };

  return (
    <div>
      <label style={{ ...labelStyle, marginTop: 0 }}>
        {t("settings.displayName")}
        <input style={fieldStyle} value={name} onChange={(event) => setName(event.target.value)} onBlur={commitName} />
      </label>
      <label style={labelStyle}>
        {t("settings.awayMessage")}
        <input
          style={fieldStyle}
          value={away}
          placeholder={t("settings.awayMessagePlaceholder")}
          onChange={(event) => setAway(event.target.value)}
          onBlur={() => onChangeAwayMessage(away.trim())}
        />
      </label>
      <div style={{ fontSize: 12, color: "#6b7280", marginTop: 4 }}>{t("settings.awayMessageHint")}</div>
      <div style={labelStyle}>{t("settings.language")}</div>
      <div style={{ display: "flex", gap: 8, marginTop: 4 }}>
        {LANGUAGE_CHOICES.map((choice) => {
          const marked = choice.value === language;
          return (
            <button
              key={choice.value}
              type="button"
              aria-pressed={marked}
              onClick={() => onChangeLanguage(choice.value)}
              style={{
                flex: 1,
                padding: 6,
                borderRadius: 8,
                cursor: "pointer",
                border: marked ? "2px solid #2a7afe" : "1px solid #cfd8ea",
                background: marked ? "#eef6ff" : "#fff",
              }}
            >
              <img src={choice.img} alt={choice.label} width={20} height={13} />
            </button>
          );
        })}
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", marginTop: 14 }}>
        <button
          type="button"
          onClick={onDone}
          style={{ color: "#fff", background: "#2a7afe", border: "none", borderRadius: 8, padding: "6px 14px", cursor: "pointer" }}
        >
          {t("common.done")}
        </button>
      </div>
    </div>
  );
}
