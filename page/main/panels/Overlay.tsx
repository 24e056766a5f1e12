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

/** A full-window backdrop with one centred panel: the frame every dialog of the main window draws. */
export function Overlay({ background, zIndex, onBackdropPress, label, panelStyle, children }: OverlayProps) {
  // Only a press that begins on the backdrop counts: one that starts in the panel and is released
  // outside it is a text selection or a drag, not a request to close.
  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onBackdropPress?.();
  };
  return (
    <div style={{ ...backdropBase, background, zIndex }} onMouseDown={onMouseDown}>
      <div role="dialog" aria-label={label} style={{ boxSizing: "border-box", ...panelStyle }}>
        {children}
      </div>
    </div>
  );
}
