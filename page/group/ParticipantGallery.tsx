import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import type { GalleryLayout, GroupParticipant } from "./groupUtil";

export interface ParticipantGalleryProps {
  galleryParticipants: GroupParticipant[];
  galleryLayout: GalleryLayout;
  participantAvatarSrcs: Readonly<Record<number, string>>;
  groupTitleRaw: string;
}

const PLACEHOLDER = "linear-gradient(135deg, #e8efff, #dbe7ff)";

/** The 40 x 40 box of member tiles at the head of the group window. */
export function ParticipantGallery({ galleryParticipants, galleryLayout, participantAvatarSrcs, groupTitleRaw }: ParticipantGalleryProps) {
  return (
    <div
      data-testid="gallery"
      title={groupTitleRaw}
      style={{
        width: 40,
        height: 40,
        flex: "none",
        boxSizing: "border-box",
        borderRadius: 8,
        border: "2px solid #7aa6ff",
        background: "#fff",
        overflow: "hidden",
        display: "grid",
        gridTemplateColumns: galleryLayout.gridTemplateColumns,
        gridTemplateRows: galleryLayout.gridTemplateRows,
        gap: 1,
      }}
    >
      {galleryParticipants.length === 0 ? (
        <div data-testid="gallery-tile" style={{ gridColumn: "1", gridRow: "1", background: PLACEHOLDER }} />
      ) : (
        galleryParticipants.map((participant, index) => {
          const src = participantAvatarSrcs[participant.id];
          const name = shownText(participant.name, SHOWN_LIMIT.name);
          return (
            <div
              key={participant.id}
              data-testid="gallery-tile"
              title={name}
              style={{ ...galleryLayout.tileAt(index), background: "#e8efff", minWidth: 0, minHeight: 0, overflow: "hidden" }}
            >
              {src ? (
                <img src={src} alt={name} style={{ width: "100%", height: "100%", objectFit: "cover", display: "block" }} />
              ) : (
                <div style={{ width: "100%", height: "100%", background: PLACEHOLDER }} />
              )}
            </div>
          );
        })
      )}
    </div>
  );
}
