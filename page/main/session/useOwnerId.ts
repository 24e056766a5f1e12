import { useCallback, useLayoutEffect, useRef } from "react";
import { getToken, type Me } from "../../shared";
import { tokenUserId } from "./tokenUserId";

/**
 * The owner of the local history: the stored token's user, else the signed-in user's id as `Me` gave
 * it, else 0 (nobody). `ownUserIdRef` mirrors `Me` alone, 0 while it is unknown.
 */
export function useOwnerId(me: Me | null | undefined) {
  const ownUserIdRef = useRef(0);
  useLayoutEffect(() => {
    const id = Number(me?.userId);
    ownUserIdRef.current = Number.isFinite(id) && id > 0 ? id : 0;
  }, [me]);
  const getOwnerId = useCallback(() => tokenUserId(getToken()) ?? (ownUserIdRef.current || 0), []);
  return { getOwnerId, ownUserIdRef };
}
