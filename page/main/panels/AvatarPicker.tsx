import { useRef, type CSSProperties } from "react";
import type { DefaultAvatar } from "../../shared";
import { SHOWN_LIMIT, shownText } from "../../shared/shownText";

export interface AvatarPickerProps {
  avatars: DefaultAvatar[];
  loading: boolean;
  error: string;
  images: Record<string, string>;
  onUpload: (file: File) => void;
  onPickDefault: (id: DefaultAvatar["id"]) => void;
  onCancel: () => void;
}

const buttonStyle: CSSProperties = { fontSize: 12, border: "1px solid #b9b9b9", background: "#fff", borderRadius: 4, padding: "4px 10px", cursor: "pointer" };
const gridStyle: CSSProperties = { display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(96px, 1fr))", gap: 10 };
const tileStyle: CSSProperties = {
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  gap: 4,
  minWidth: 0,
  border: "1px solid transparent",
  background: "transparent",
  padding: 4,
  cursor: "pointer",
  font: "inherit",
};
const pictureStyle: CSSProperties = { width: 80, height: 80, objectFit: "cover", borderRadius: 4 };
const placeholderStyle: CSSProperties = { ...pictureStyle, background: "#ddd", display: "flex", alignItems: "center", justifyContent: "center" };
const nameStyle: CSSProperties = { fontSize: 11, maxWidth: "100%", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" };

/** The avatar picker's body: upload a picture, or pick one of the server's default avatars. */
export function AvatarPicker({ avatars, loading, error, images, onUpload, onPickDefault, onCancel }: AvatarPickerProps) {
  const fileRef = useRef<HTMLInputElement>(null);
  return (
    <div>
      <div style={{ fontSize: 12, opacity: 0.8 }}>Pick a default avatar or upload your own.</div>
      <div style={{ display: "flex", gap: 8, margin: "10px 0" }}>
        <button type="button" style={buttonStyle} onClick={() => fileRef.current?.click()}>
          Upload...
        </button>
        <button type="button" style={buttonStyle} onClick={onCancel}>
          Cancel
        </button>
        <input
          ref={fileRef}
          type="file"
          accept="image/png,image/jpeg"
          hidden
          data-testid="avatar-file"
          onChange={(event) => {
            const file = event.target.files?.[0];
            // Emptied after every choice, so choosing the same file again is a change too.
            event.target.value = "";
            if (file) onUpload(file);
          }}
        />
      </div>
      <div style={{ height: 1, background: "#d0d0d0", margin: "0 0 10px" }} />
      {loading ? (
        <div style={{ fontSize: 12 }}>Loading…</div>
      ) : error ? (
        <div style={{ fontSize: 12, color: "#b00" }}>{error}</div>
      ) : (
        <div style={gridStyle}>
          {avatars.map((avatar) => {
            const src = images[String(avatar.id)];
            const name = shownText(avatar.name, SHOWN_LIMIT.name);
            return (
              <button key={String(avatar.id)} type="button" style={tileStyle} title={name} onClick={() => onPickDefault(avatar.id)}>
                {src ? <img src={src} alt={name} style={pictureStyle} /> : <div style={placeholderStyle}>…</div>}
                <span style={nameStyle}>{name}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
