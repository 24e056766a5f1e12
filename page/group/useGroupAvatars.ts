import { useEffect, useRef, useState } from "react";
import { fetchUserAvatar, pLimit } from "../shared";
import type { GroupParticipant, PresenceMap } from "./groupUtil";

interface MadeUrl {
  url: string;
  version: number;
}

/**
 * Image URLs for the gallery's members, fetched for the avatar version their presence names. A change
 * of members or presence drops the results of fetches still running; unmounting releases every URL.
 */
export function useGroupAvatars(members: readonly GroupParticipant[], presenceMap: PresenceMap): Record<number, string> {
  const [srcs, setSrcs] = useState<Record<number, string>>({});
  const made = useRef(new Map<number, MadeUrl>());
  // One limiter for the window's life: at most six fetches at a time.
  const [limit] = useState(() => pLimit(6));

  useEffect(() => {
    let stale = false;
    for (const { id } of members) {
      const version = presenceMap[id]?.avatarVersion ?? 0;
      if (!version || made.current.get(id)?.version === version) continue;
      limit(() => fetchUserAvatar(id, version))
        .then((image) => {
          if (stale) return;
          const url = URL.createObjectURL(image);
          const previous = made.current.get(id);
          if (previous) URL.revokeObjectURL(previous.url);
          made.current.set(id, { url, version });
          setSrcs((current) => ({ ...current, [id]: url }));
        })
        .catch(() => {
          // The tile keeps its placeholder.
        });
    }
    return () => {
      stale = true;
    };
  }, [members, presenceMap, limit]);

  useEffect(() => {
    const urls = made.current;
    return () => {
      for (const { url } of urls.values()) URL.revokeObjectURL(url);
      urls.clear();
    };
  }, []);

  return srcs;
}
