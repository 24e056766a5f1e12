import { setToken } from "../token";
import { LONG_REQUEST_LIMIT_MS } from "./deadline";
import { refuseRedirect, refusalBody, serverFetch, statusLine } from "./http";

/** The failure of a successful-looking sign-in reply that carries no token; nothing is stored then. */
export const NO_TOKEN_IN_REPLY = "The server did not send a session token.";

/** A refusal's text: the body when there is one, else the status and status text. */
async function readErrorText(response: Response): Promise<string> {
  return (await refusalBody(response)) || statusLine(response);
}

function tokenOf(replyText: string): string | null {
  try {
    const reply: unknown = JSON.parse(replyText);
    const token = reply && typeof reply === "object" ? (reply as { token?: unknown }).token : undefined;
    return typeof token === "string" && token !== "" ? token : null;
  } catch {
    return null;
  }
}

async function signIn(path: string, body: Record<string, string>): Promise<string> {
  const init = { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
  const replyText = await serverFetch(path, init, LONG_REQUEST_LIMIT_MS, async (response) => {
    if (response.status < 200 || response.status > 299) {
      refuseRedirect(response);
      throw new Error(await readErrorText(response));
    }
    return response.text();
  });
  const token = tokenOf(replyText);
  if (token === null) throw new Error(NO_TOKEN_IN_REPLY);
  setToken(token);
  return token;
}

/** Signs in and stores the session token; returns it. */
export function login(email: string, password: string): Promise<string> {
  return signIn("/auth/login", { email, password });
}

/** Creates an account with an invite code and stores its session token; returns it. */
export function registerInviteOnly(email: string, password: string, displayName: string, inviteCode: string): Promise<string> {
  return signIn("/auth/register", { email, password, displayName, inviteCode });
}
