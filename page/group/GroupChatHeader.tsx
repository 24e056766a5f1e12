import { useRef, type Dispatch, type SetStateAction } from "react";
import { useTranslation } from "react-i18next";
import { useClickOutside } from "../shared";
import type { GalleryLayout, GroupParticipant } from "./groupUtil";
import { ParticipantGallery } from "./ParticipantGallery";
import { tr } from "./translate";

export interface GroupChatHeaderProps {
  participants: GroupParticipant[];
  galleryParticipants: GroupParticipant[];
  galleryLayout: GalleryLayout;
  participantAvatarSrcs: Readonly<Record<number, string>>;
  groupTitleRaw: string;
  groupTitleShort: string;
  showMoreMenu: boolean;
  setShowMoreMenu: Dispatch<SetStateAction<boolean>>;
  showParticipants: boolean;
  toggleParticipants: () => void;
  onRename: () => void;
  onLeave: () => void;
}

export function GroupChatHeader(props: GroupChatHeaderProps) {
  const { t } = useTranslation();
  const { participants, showMoreMenu, setShowMoreMenu } = props;
  const menuRef = useRef<HTMLDivElement>(null);
  useClickOutside(menuRef, () => setShowMoreMenu(false), { enabled: showMoreMenu });

  const active = participants.filter((p) => p.status === "active").length;
  const pending = participants.filter((p) => p.status === "pending").length;
  const more = tr(t, "common.more", "More");
  const counts =
    `${active} ${tr(t, "groupChat.active", "active")}` + (pending > 0 ? `, ${pending} ${tr(t, "groupChat.pending", "pending")}` : "");

  const closeAfter = (action: () => void) => () => {
    action();
    setShowMoreMenu(false);
  };
  const menuItems: { label: string; onClick: () => void; color?: string }[] = [
    {
      label: props.showParticipants
        ? tr(t, "groupChat.hideParticipants", "Hide participants")
        : tr(t, "groupChat.showParticipants", "Show participants"),
      onClick: closeAfter(props.toggleParticipants),
    },
    { label: tr(t, "groupChat.rename", "Rename"), onClick: closeAfter(props.onRename) },
    { label: tr(t, ["groups.leave", "actions.leave"], "Leave"), onClick: props.onLeave, color: "#b42318" },
  ];

  return (
    <header style={{ display: "flex", alignItems: "center", gap: 10, padding: "10px 12px", background: "#fff", borderBottom: "1px solid #dbe3f4" }}>
      <ParticipantGallery
        galleryParticipants={props.galleryParticipants}
        galleryLayout={props.galleryLayout}
        participantAvatarSrcs={props.participantAvatarSrcs}
        groupTitleRaw={props.groupTitleRaw}
      />
      <div style={{ flex: 1, minWidth: 0 }}>
        <h1
          title={props.groupTitleRaw}
          style={{ fontSize: 16, margin: 0, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}
        >
          {props.groupTitleShort}
        </h1>
        <div style={{ fontSize: 12, opacity: 0.75 }}>{counts}</div>
      </div>
      <div ref={menuRef} style={{ position: "relative", flex: "none" }}>
        <button
          type="button"
          title={more}
          aria-label={more}
          aria-haspopup="menu"
          aria-expanded={showMoreMenu}
          onClick={() => setShowMoreMenu((open) => !open)}
          style={{
            borderRadius: 999,
            border: "1px solid #cfd8ea",
            padding: "4px 12px",
            background: showMoreMenu ? "#f0f3fa" : "#fff",
            cursor: "pointer",
          }}
        >
          {more}
        </button>
        {showMoreMenu && (
          <div
            role="menu"
            style={{
              position: "absolute",
              right: 0,
              top: "calc(100% + 4px)",
              zIndex: 30,
              minWidth: 180,
              background: "#fff",
              border: "1px solid #dbe3f4",
              borderRadius: 8,
              boxShadow: "0 6px 18px rgba(0,0,0,0.12)",
              padding: 4,
            }}
          >
            {menuItems.map((item) => (
              <button
                key={item.label}
                type="button"
                role="menuitem"
                onClick={item.onClick}
                style={{
                  display: "block",
                  width: "100%",
                  textAlign: "left",
                  padding: "7px 10px",
                  border: "none",
                  background: "none",
                  borderRadius: 6,
                  cursor: "pointer",
                  color: item.color,
                }}
              >
                {item.label}
              </button>
            ))}
          </div>
        )}
      </div>
    </header>
  );
}
