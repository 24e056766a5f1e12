import type { CSSProperties } from "react";
import type { ImagePreview } from "./imagePreview";

export interface ImagePreviewViewProps {
  preview: ImagePreview;
  onClose: () => void;
}

const backdropStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  zIndex: 1400,
  background: "rgba(0, 0, 0, 0.72)",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  padding: 16,
  boxSizing: "border-box",
};

const imageStyle: CSSProperties = {
  maxWidth: "min(92vw, 960px)",
  maxHeight: "88vh",
  borderRadius: 12,
  boxShadow: "0 12px 40px rgba(0, 0, 0, 0.45)",
};

/** The preview's markup; loaded on demand the first time a preview opens. */
export default function ImagePreviewView({ preview, onClose }: ImagePreviewViewProps) {
  return (
    <div style={backdropStyle} data-testid="image-preview-backdrop" onClick={onClose}>
      <img src={preview.src} alt={preview.filename} style={imageStyle} onClick={(event) => event.stopPropagation()} />
    </div>
  );
}
