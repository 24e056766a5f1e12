/**
 * The user id in a session token's payload (`sub`), or null. The signature is not checked: the id only
 * chooses whose local history is read, and the server checks the token itself.
 */
export function tokenUserId(token: string | null | undefined): number | null {
  try {
    const pieces = String(token ?? "").split(".");
    if (pieces.length < 2) return null;
    let base64 = pieces[1].replace(/-/g, "+").replace(/_/g, "/");
    while (base64.length % 4 !== 0) base64 += "=";
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const claims: unknown = JSON.parse(new TextDecoder().decode(bytes));
    const id = Number((claims as { sub?: unknown } | null)?.sub);
    return Number.isFinite(id) && id > 0 ? id : null;
  } catch {
    return null;
  }
}
