import { getLocalStorage, readStored } from "./storage";

/** Local-storage key and cookie name of the session token. */
export const TOKEN_KEY = "im_token";

/** The last e-mail address typed on the sign-in screen (no cookie copy). */
export const LAST_EMAIL_KEY = "im_last_email";

function cookieText(): string | null {
  try {
    return typeof document === "undefined" ? null : document.cookie;
  } catch {
    return null;
  }
}

function readCookie(name: string): string | null {
  try {
    const text = cookieText();
    if (text === null) return null;
    const prefix = `${encodeURIComponent(name)}=`;
    const piece = text
      .split(";")
      .map((part) => part.trim())
      .find((part) => part.startsWith(prefix));
    return piece === undefined ? null : decodeURIComponent(piece.slice(prefix.length));
  } catch {
    return null;
  }
}

function setCookie(text: string): void {
  try {
    if (typeof document !== "undefined") document.cookie = text;
  } catch {
    // No cookie support: local storage carries the token.
  }
}

function writeCookie(name: string, value: string): void {
  setCookie(`${encodeURIComponent(name)}=${encodeURIComponent(value)}; path=/; SameSite=Lax`);
}

function deleteCookie(name: string): void {
  setCookie(`${encodeURIComponent(name)}=; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT; SameSite=Lax`);
}

/** The stored session token, or null. An empty local-storage value falls through to the cookie. */
export function getToken(): string | null {
  const stored = readStored(TOKEN_KEY);
  if (stored) return stored;
  return readCookie(TOKEN_KEY);
}

export function setToken(token: string): void {
  try {
    getLocalStorage()?.setItem(TOKEN_KEY, token);
  } catch {
    // Quota or refused access: the cookie copy still holds it.
  }
  writeCookie(TOKEN_KEY, token);
}

export function clearToken(): void {
  try {
    getLocalStorage()?.removeItem(TOKEN_KEY);
  } catch {
    // Refused access: nothing stored there to remove.
  }
  deleteCookie(TOKEN_KEY);
}
