import { fetchWithToken, getToken, REQUEST_LIMIT_MS, type DefaultAvatar } from "../../shared";

/**
 * Whether a default avatar's `url` is a path on our own server. Only such a path is fetched, so the
 * bearer token never goes to another host (a "//host/…" text would name one).
 */
export function isServerPath(url: unknown): url is string {
  return typeof url === "string" && url.startsWith("/") && !url.startsWith("//");
}

/**
 * Downloads the pictures one at a time in list order and hands each to `onImage`. Failed or refused
 * downloads are skipped without a word; the run ends as soon as `isStopped` says so, and a picture
 * that arrives after that is dropped.
 */
export async function downloadAvatarImages(
  avatars: DefaultAvatar[],
  isStopped: () => boolean,
  onImage: (id: DefaultAvatar["id"], image: Blob) => void,
): Promise<void> {
  const token = getToken();
  if (!token) return;
  for (const avatar of avatars) {
    if (isStopped()) return;
    if (!isServerPath(avatar.url)) continue;
    let image: Blob;
    try {
      const found = await fetchWithToken(avatar.url, token, {}, REQUEST_LIMIT_MS, async (response) =>
        response.ok ? response.blob() : null,
      );
      if (!found) continue;
      image = found;
    } catch {
      continue;
    }
    if (isStopped()) return;
    onImage(avatar.id, image);
  }
}
