// The attachment cache: A/attachments/<sha256>.<ext>, one file per content digest and type, never
// replaced or removed once there. A file is written only when the downloaded bytes have the digest
// it is named by, so a wrong or forged digest can never give a name the wrong content.
import { exists, writeFile } from "@velmo/fs";
import { LONG_REQUEST_LIMIT_MS, fetchWithToken, getToken } from "../shared";
import { fileInFolder, isRecord } from "./appFolder";

const EXTENSIONS: Record<string, string> = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/gif": "gif",
  "image/webp": "webp",
};

export function extensionForMime(type: string | undefined | null): string {
  return EXTENSIONS[String(type ?? "").toLowerCase()] ?? "bin";
}

const text = (value: unknown) => (value === undefined || value === null ? "" : String(value));

/** A SHA-256 digest as 64 hexadecimal digits, lower-cased; anything else is no digest. */
export function normalizeDigest(value: unknown): string | null {
  const digest = text(value).toLowerCase();
  return /^[0-9a-f]{64}$/.test(digest) ? digest : null;
}

async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as BufferSource));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * The local path of the attachment's cached copy, downloading it first when it is not there yet;
 * null when it cannot be cached (no id, no valid digest, no token, a refused download, other bytes).
 * Rejects when the folder, the download or the write fails.
 */
export async function cacheAttachment(attachment: unknown): Promise<string | null> {
  const a = isRecord(attachment) ? attachment : {};
  const id = text(a.id);
  const digest = normalizeDigest(a.sha256);
  const type = text(a.mime) || "application/octet-stream";
  if (!id || !digest) return null;

  const path = await fileInFolder(["attachments"], `${digest}.${extensionForMime(type)}`);
  try {
    if (await exists(path)) return path;
  } catch {
    // Counts as absent.
  }

  const token = getToken();
  if (!token) return null;
  // Not through the REST client: a refused download raises no re-login prompt.
  const bytes = await fetchWithToken(`/attachments/${encodeURIComponent(id)}`, token, {}, LONG_REQUEST_LIMIT_MS, async (response) =>
    response.ok ? new Uint8Array(await response.arrayBuffer()) : null,
  );
  if (!bytes || (await sha256Hex(bytes)) !== digest) return null;
  await writeFile(path, bytes);
  return path;
}
