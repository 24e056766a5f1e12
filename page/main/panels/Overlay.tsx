import type { CSSProperties, MouseEvent, ReactNode } from "react";

export interface OverlayProps {
  /** Backdrop colour. */
  background: string;
  /** Stacking level; absent leaves the overlay to document order. */
  zIndex?: number;
  /** Called for a mouse-button press that starts on the backdrop itself; absent, such a press does nothing. */
  onBackdropPress?: () => void;
  /** Accessible name of the panel. */
  label?: string;
  panelStyle: CSSProperties;
  /** Drawn just above the panel, centred with it; a press on it is not a press on the backdrop. */
  above?: ReactNode;
  children: ReactNode;
}

const backdropBase: CSSProperties = {
  position: "fixed",
  inset: 0,
  padding: 16,
  boxSizing: "border-box",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
};

const stackStyle: CSSProperties = { display: "flex", flexDirection: "column", gap: 10, maxWidth: "100%" };

/** A full-window backdrop with one centred panel: the frame every dialog of the main window draws. */
export function Overlay({ background, zIndex, onBackdropPress, label, panelStyle, above, children }: OverlayProps) {
  // Only a press that begins on the backdrop counts: one that starts in the panel and is released
  // outside it is a text selection or a drag, not a request to close.
  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onBackdropPress?.();
  };
  const panel = (
    <div role="dialog" aria-label={label} style={{ boxSizing: "border-box", ...panelStyle }}>
      {children}
    </div>
  );
  return (
    <div style={{ ...backdropBase, background, zIndex }} onMouseDown={onMouseDown}>
      {above ? (
        // As wide as the panel, so that what is above neither widens nor narrows it.
        <div style={{ ...stackStyle, width: panelStyle.width }}>
          {above}
          {panel}
        </div>
      ) : (
        panel
      )}
    </div>
  );
}
