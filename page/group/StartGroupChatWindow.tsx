import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { emit } from "@velmo/event";
import { listBuddies, type Buddy } from "../shared";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import { WINDOW_EVENTS } from "../shared/windowEvents";
import { closeSelf } from "./closeSelf";
import { MIN_GROUP_BUDDIES, selectionStatus, toggleSelection } from "./startGroupSelection";
import { tr } from "./translate";

export function StartGroupChatWindow() {
  const { t } = useTranslation();
  const [buddies, setBuddies] = useState<Buddy[]>([]);
  const [selectedUserIds, setSelectedUserIds] = useState<number[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let gone = false;
    listBuddies()
      .then((list) => {
        if (!gone) setBuddies(Array.isArray(list) ? list : []);
      })
      .catch((e) => console.error("Failed to load buddies:", e))
      .finally(() => {
        if (!gone) setLoading(false);
      });
    return () => {
      gone = true;
    };
  }, []);

  const canCreate = selectedUserIds.length >= MIN_GROUP_BUDDIES;

  const create = async () => {
    if (!canCreate) return;
    try {
      await emit(WINDOW_EVENTS.START_GROUP_CHAT, { selectedUserIds });
    } catch {
      // The window stays open with the choice intact.
      return;
    }
    await closeSelf();
  };

  if (loading) {
    return <div style={{ height: "100vh", display: "flex", alignItems: "center", justifyContent: "center" }}>Loading...</div>;
  }

  return (
    <div style={{ height: "100vh", display: "flex", flexDirection: "column", gap: 12, padding: 16, boxSizing: "border-box", background: "#f9fafb" }}>
      <h1 style={{ fontSize: 18, margin: 0 }}>{tr(t, "groupChat.startTitle", "Start Group Chat")}</h1>
      <div style={{ background: "#fff4e5", border: "1px solid #ffd699", color: "#996300", borderRadius: 8, padding: "8px 10px", fontSize: 13 }}>
        {"💬 "}
        <strong>{t("groupChat.infoLabel")}</strong> {t("groupChat.infoDescription")}
      </div>
      {buddies.length === 0 ? (
        <div style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center", opacity: 0.55 }}>
          {tr(t, "groupChat.noOnlineBuddies", "No buddies to invite")}
        </div>
      ) : (
        <>
          <ul style={{ flex: 1, minHeight: 0, overflowY: "auto", listStyle: "none", margin: 0, padding: 0 }}>
            {buddies.map((buddy) => {
              const selected = selectedUserIds.includes(buddy.userId);
              return (
                <li key={buddy.userId} style={{ marginBottom: 6 }}>
                  <label
                    style={{
                      display: "flex",
                      alignItems: "center",
                      gap: 10,
                      padding: "8px 10px",
                      borderRadius: 8,
                      cursor: "pointer",
                      border: selected ? "1px solid #8bbaff" : "1px solid transparent",
                      background: selected ? "#eef6ff" : "transparent",
                    }}
                  >
                    <input
                      type="checkbox"
                      checked={selected}
                      onChange={() => setSelectedUserIds((ids) => toggleSelection(ids, buddy.userId))}
                    />
                    <span style={{ minWidth: 0 }}>
                      <strong style={{ display: "block", overflowWrap: "anywhere" }}>{shownText(buddy.displayName, SHOWN_LIMIT.name)}</strong>
                      <span style={{ fontSize: 12, opacity: 0.6 }}>{shownText(buddy.imId, SHOWN_LIMIT.name)}</span>
                    </span>
                  </label>
                </li>
              );
            })}
          </ul>
          <div role="status" style={{ textAlign: "center", fontSize: 13 }}>
            {selectionStatus(selectedUserIds.length) ?? tr(t, "groupChat.selectBuddies", "Select buddies to invite")}
          </div>
        </>
      )}
      <div style={{ display: "flex", gap: 10 }}>
        <button type="button" onClick={() => void closeSelf()} style={{ flex: 1, padding: "8px 0", borderRadius: 8, border: "1px solid #cfd8ea", background: "#fff" }}>
          {tr(t, "actions.cancel", "Cancel")}
        </button>
        <button
          type="button"
          disabled={!canCreate}
          onClick={() => void create()}
          style={{
            flex: 1,
            padding: "8px 0",
            borderRadius: 8,
            border: "none",
            fontWeight: 700,
            ...(canCreate ? { background: "#2a7afe", color: "#fff" } : { background: "#cfd8ea", color: "#6b7a99" }),
          }}
        >
          {tr(t, "groupChat.create", "Create")}
        </button>
      </div>
    </div>
  );
}
