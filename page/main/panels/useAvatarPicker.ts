import { useCallback, useEffect, useRef, useState } from "react";
import { listDefaultAvatars, type DefaultAvatar } from "../../shared";
import { downloadAvatarImages } from "./avatarImages";
import { useLoadOnOpen } from "./useLoadOnOpen";

export interface AvatarPickerState {
  isOpen: boolean;
  open: () => void;
  close: () => void;
  avatars: DefaultAvatar[];
  loading: boolean;
  error: string;
  /** Local image URL per default avatar id, for the pictures that have arrived. */
  images: Record<string, string>;
}

/** The avatar picker's list and pictures: reloaded on each opening, every local URL released on close. */
export function useAvatarPicker(): AvatarPickerState {
  const [isOpen, setIsOpen] = useState(false);
  const [avatars, setAvatars] = useState<DefaultAvatar[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [images, setImages] = useState<Record<string, string>>({});
  // The URLs made so far; the state above is only their copy for drawing.
  const made = useRef(new Map<string, string>());

  const open = useCallback(() => {
    setLoading(true);
    setError("");
    setIsOpen(true);
  }, []);
  const close = useCallback(() => setIsOpen(false), []);

  useLoadOnOpen(isOpen, listDefaultAvatars, setAvatars, setError, setLoading);

  useEffect(() => {
    if (!isOpen) return;
    const urls = made.current;
    return () => {
      for (const url of urls.values()) URL.revokeObjectURL(url);
      urls.clear();
      setImages({});
    };
  }, [isOpen]);

  // A run per opening and per list received; the next one, or closing, stops it.
  useEffect(() => {
    if (!isOpen || avatars.length === 0) return;
    let stopped = false;
    void downloadAvatarImages(
      avatars,
      () => stopped,
      (id, image) => {
        const key = String(id);
        const previous = made.current.get(key);
        if (previous) URL.revokeObjectURL(previous);
        made.current.set(key, URL.createObjectURL(image));
        setImages(Object.fromEntries(made.current));
      },
    );
    return () => {
      stopped = true;
    };
  }, [isOpen, avatars]);

  return { isOpen, open, close, avatars, loading, error, images };
}
