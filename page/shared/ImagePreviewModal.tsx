import { lazy, Suspense, useEffect } from "react";
import { useLatest } from "./hooks/useLatest";
import type { ImagePreview } from "./imagePreview";

const ImagePreviewView = lazy(() => import("./ImagePreviewView"));

export interface ImagePreviewModalProps {
  preview: ImagePreview | null | undefined;
  onClose: () => void;
}

/** Full-window image preview; Escape anywhere or a click on the backdrop closes it. */
export function ImagePreviewModal({ preview, onClose }: ImagePreviewModalProps) {
  const onCloseRef = useLatest(onClose);
  const shown = Boolean(preview);

  useEffect(() => {
    if (!shown) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCloseRef.current();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [shown, onCloseRef]);

  if (!preview) return null;
  return (
    <Suspense fallback={null}>
      <ImagePreviewView preview={preview} onClose={onClose} />
    </Suspense>
  );
}
