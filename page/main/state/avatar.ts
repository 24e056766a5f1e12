// The user's own avatar: loaded from the server, picked from the defaults, or uploaded as PNG or JPEG
// of at most 2 MiB. The last picture is kept in the settings as a data URL, shown before the server answers.
import { emit } from "@velmo/event";
import {
  fetchWithToken,
  getToken,
  HTTP_BASE,
  LONG_REQUEST_LIMIT_MS,
  refusalBody,
  REQUEST_LIMIT_MS,
  setDefaultAvatar,
  WINDOW_EVENTS,
} from "../../shared";
import { base64Of } from "./base64";
import type { Core } from "./core";
import { withSection } from "./mainState";

export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;
export const AVATAR_TYPES = ["image/png", "image/jpeg"];

export const AVATAR_TYPE_REFUSED = "Avatar must be a PNG or JPEG";
export const AVATAR_TOO_LARGE = "Avatar file too large (max 2MB)";
export const AVATAR_NO_TOKEN = "Missing token (not logged in?)";

/** The refusal text for a file that is not to be sent, or null. Checked in this order. */
export function avatarFileRefusal(file: Pick<Blob, "type" | "size">, token: string | null): string | null {
  if (!AVATAR_TYPES.includes(file.type)) return AVATAR_TYPE_REFUSED;
  if (file.size > AVATAR_MAX_BYTES) return AVATAR_TOO_LARGE;
  if (!token) return AVATAR_NO_TOKEN;
  return null;
}

/** The bytes as a data URL, in the form the web view's file reader gives. */
export async function blobToDataUrl(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  return `data:${blob.type || "application/octet-stream"};base64,${base64Of(bytes)}`;
}

function reportAuthRequired(path: string) {
  emit(WINDOW_EVENTS.AUTH_REQUIRED, { reason: `http 401 ${path}` }).catch(() => {});
}

export interface AvatarOps {
  /** A network failure reaches the caller; a refused reply is logged and changes nothing. */
  loadMyAvatar(userId: number): Promise<void>;
  pickDefaultAvatar(id: string | number): Promise<void>;
  uploadAvatar(file: File): Promise<void>;
  /** Revokes the object URL of the picture shown. */
  dispose(): void;
}

export function createAvatar(core: Core): AvatarOps {
  const { store } = core;
  let objectUrl = "";

  async function keepAsDataUrl(blob: Blob, alsoShow: boolean) {
    try {
      const dataUrl = await blobToDataUrl(blob);
      core.updateSettings((s) => withSection(s, "profile", { cachedAvatarDataUrl: dataUrl }));
      core.scheduleSaveSettings();
      if (alsoShow) store.set({ avatarSrc: dataUrl });
    } catch {
      // The picture shown stays; the cached one is the previous.
    }
  }

  async function loadMyAvatar(userId: number) {
    const token = getToken();
    if (!token) return;
    const path = `/users/${userId}/avatar`;
    const blob = await fetchWithToken(path, token, { cache: "no-store" }, REQUEST_LIMIT_MS, async (response) => {
      if (response.ok) return response.blob();
      if (response.status === 401) reportAuthRequired(path);
      console.warn("loadMyAvatar failed", response.status, HTTP_BASE + path);
      return null;
    });
    if (!blob) return;
    if (objectUrl) URL.revokeObjectURL(objectUrl);
    objectUrl = URL.createObjectURL(blob);
    store.set({ avatarSrc: objectUrl });
    await keepAsDataUrl(blob, false);
  }

  async function pickDefaultAvatar(id: string | number) {
    core.clearBanner();
    try {
      await setDefaultAvatar(id);
      const me = store.get().me;
      if (me) await loadMyAvatar(me.userId);
    } catch (error) {
      core.setBannerError(error, { actionKey: "actions.changeAvatar" });
    }
  }

  async function uploadAvatar(file: File) {
    core.clearBanner();
    const token = getToken();
    const refusal = avatarFileRefusal(file, token);
    if (refusal) {
      core.setBannerText(refusal);
      return;
    }
    try {
      const bytes = await file.arrayBuffer();
      const upload: RequestInit = { method: "PUT", headers: { "Content-Type": file.type }, body: bytes };
      // The refusal check has made sure of the token.
      await fetchWithToken("/me/avatar", token!, upload, LONG_REQUEST_LIMIT_MS, async (response) => {
        if (!response.ok) {
          const body = await refusalBody(response);
          if (response.status === 401) reportAuthRequired("/me/avatar");
          throw new Error(`upload failed: ${response.status} ${body}`.trim());
        }
        await response.json().catch(() => undefined);
      });
      const me = store.get().me;
      if (me) await loadMyAvatar(me.userId);
      await keepAsDataUrl(new Blob([bytes], { type: file.type }), true);
    } catch (error) {
      core.setBannerError(error, { actionKey: "actions.uploadAvatar" });
    }
  }

  return {
    loadMyAvatar,
    pickDefaultAvatar,
    uploadAvatar,
    dispose() {
      if (objectUrl) URL.revokeObjectURL(objectUrl);
      objectUrl = "";
    },
  };
}
