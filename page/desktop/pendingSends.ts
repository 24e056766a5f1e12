// The user's own sends, one record each, from the moment a window hands one over until the server's
// conversation has said what became of it; kept in a file of the account's history folder, so that a
// send still waiting when the program ends is found and settled at the next start, and so that the
// server message that confirmed a send is never taken for another's copy, in this run or the next.
//
// A/history/u_<owner>/sends.json   the account's send records, oldest first
//
// Whether the server holds a send never depends on the desktop's clock: each record names the newest
// server message its conversation was known to hold before it left, and only a message the server's
// order puts after that one can be its copy.
import type { Attachment } from "../shared";
import { fileInFolder } from "./appFolder";
import type { HistoryEntry } from "./historyTypes";
import { ListFiles, type ListPlace } from "./listFiles";

interface SendFields {
  /** The account that sent it: a record is only ever read for its own account. */
  ownerId: number;
  /** Every client id that names this message: its first send and each send of the same content again. */
  clientMsgIds: string[];
  /** The buddy of a one-to-one send; 0 for a group send. */
  toUserId: number;
  /** The group of a group send; absent for a one-to-one send. */
  sessionId?: string;
  body: string;
  attachments: Attachment[];
  /** When it was last sent by the desktop's clock, ms: only for the row's place, never for matching. */
  ts: number;
  /** The newest server message of the conversation known before it left; null when none was known. */
  after: string | null;
}

/**
 * "sending": no answer yet; "unknown": it may be at the server, which could not tell (shown failed and
 * asked again); "failed": the server does not hold it (kept until its window has shown it);
 * "confirmed": the server holds it as `msgId` (kept while another send of the conversation is open, so
 * that message confirms no other).
 */
export type PendingSend =
  | (SendFields & { state: "sending" })
  | (SendFields & { state: "unknown" })
  | (SendFields & { state: "failed" })
  | (SendFields & { state: "confirmed"; msgId: string; serverTs: number });

export type PendingSendState = PendingSend["state"];
export type OpenSend = Extract<PendingSend, { state: "sending" | "unknown" }>;

// The transitions: each takes a record and gives the next one (the same record where it does not apply).

/** The server answered the send, or its copy was found: it holds it as `msgId`. */
export function confirmedAs(send: PendingSend, msgId: string, serverTs: number): PendingSend {
  switch (send.state) {
    case "sending":
    case "unknown":
    case "failed":
      return { ...send, state: "confirmed", msgId, serverTs };
    case "confirmed":
      return send;
  }
}

/** The request ended without an answer that says whether the server stored it. */
export function unanswered(send: PendingSend): PendingSend {
  switch (send.state) {
    case "sending":
      return { ...send, state: "unknown" };
    case "unknown":
    case "failed":
    case "confirmed":
      return send;
  }
}

/** The server (or the session) refused it, or the server's conversation shows it never arrived. */
export function lacking(send: PendingSend): PendingSend {
  switch (send.state) {
    case "sending":
    case "unknown":
      return { ...send, state: "failed" };
    case "failed":
    case "confirmed":
      return send;
  }
}

/** The same content sent again under `clientMsgId`: one message, whichever id it went under. */
export function sentAgain(send: PendingSend, clientMsgId: string, ts: number): PendingSend {
  switch (send.state) {
    case "unknown":
    case "failed":
      return { ...send, state: "sending", clientMsgIds: [...send.clientMsgIds, clientMsgId], ts };
    case "sending":
    case "confirmed":
      return send;
  }
}

export const isOpen = (send: PendingSend): send is OpenSend => send.state === "sending" || send.state === "unknown";
export const sameSend = (a: PendingSend, b: PendingSend) => a.clientMsgIds[0] === b.clientMsgIds[0];
/** The conversation a record belongs to: "u:<buddy>" or "g:<session>". */
export const conversationOf = (send: Pick<PendingSend, "toUserId" | "sessionId">) =>
  send.sessionId ? `g:${send.sessionId}` : `u:${send.toUserId}`;

export interface PendingSends {
  readonly ownerId: number;
  /** The account's send records. */
  list(): Promise<PendingSend[]>;
  /** Applies `change` to the list and writes the file at once; resolves once it is written. */
  change(change: (list: PendingSend[]) => PendingSend[]): Promise<void>;
}

/** The send records of one account, fixed at creation; 0 names nobody and keeps nothing. */
export function createPendingSends(ownerId: number): PendingSends {
  const files = new ListFiles<PendingSend>();
  const place: ListPlace = {
    key: String(ownerId),
    path: () => fileInFolder(["history", `u_${ownerId}`], "sends.json"),
  };
  const mine = (list: PendingSend[]) => list.filter((s) => isPendingSend(s) && s.ownerId === ownerId);
  const valid = Number.isSafeInteger(ownerId) && ownerId > 0;
  return {
    ownerId,
    async list() {
      return valid ? mine(await files.load(place)) : [];
    },
    async change(change) {
      if (!valid) return;
      if (await files.modify(place, (list) => change(mine(list)))) await files.writeNow(place);
    },
  };
}

const STATES: ReadonlySet<string> = new Set(["sending", "unknown", "failed", "confirmed"]);

function isPendingSend(value: unknown): value is PendingSend {
  const send = value as PendingSend;
  return (
    typeof send === "object" &&
    send !== null &&
    Number.isSafeInteger(send.ownerId) &&
    Array.isArray(send.clientMsgIds) &&
    send.clientMsgIds.length > 0 &&
    Number.isSafeInteger(send.toUserId) &&
    (send.sessionId === undefined || typeof send.sessionId === "string") &&
    typeof send.body === "string" &&
    Array.isArray(send.attachments) &&
    typeof send.ts === "number" &&
    (send.after === null || typeof send.after === "string") &&
    STATES.has(send.state) &&
    (send.state !== "confirmed" || typeof send.msgId === "string")
  );
}

/**
 * What the server's copy of a message says of its content: the body and the pictures' contents (a send
 * made again uploads its pictures again, under new ids, with the same digests).
 */
export function contentKey(body: string, attachments: readonly Attachment[] | undefined): string {
  const pictures = (attachments ?? []).map((a) => a.sha256 || a.id || a.filename || "").sort();
  return `${body}\u0000${pictures.join("|")}`;
}

/** A stretch of the server's conversation, oldest first, and whether it begins at the server's first message. */
export interface ServerStretch {
  entries: readonly Pick<HistoryEntry, "id" | "dir" | "body" | "ts" | "attachments">[];
  fromFirst: boolean;
}

/** Whether the stretch holds everything the server stored after the send's `after` message. */
export function covers(stretch: ServerStretch, send: Pick<PendingSend, "after">): boolean {
  return stretch.fromFirst || (send.after !== null && stretch.entries.some((e) => e.id === send.after));
}

/**
 * Pairs open sends with the user's own messages of a stretch of the server's conversation: same content,
 * after the send's `after` message in the server's order, and an id no record has claimed. Each message
 * and each send is taken once, the oldest send with the oldest message that fits. Sends the stretch does
 * not cover are left out.
 */
export function matchSends<S extends PendingSend>(
  sends: readonly S[],
  stretch: ServerStretch,
  claimed: ReadonlySet<string>,
): [S, ServerStretch["entries"][number]][] {
  const taken = new Set(claimed);
  const pairs: [S, ServerStretch["entries"][number]][] = [];
  const { entries } = stretch;
  for (const send of [...sends].sort((a, b) => a.ts - b.ts)) {
    if (!covers(stretch, send)) continue;
    const key = contentKey(send.body, send.attachments);
    const start = send.after === null ? 0 : entries.findIndex((e) => e.id === send.after) + 1;
    const copy = entries
      .slice(start)
      .find((e) => e.dir === "out" && e.id !== "" && !taken.has(e.id) && contentKey(e.body, e.attachments) === key);
    if (!copy) continue;
    taken.add(copy.id);
    pairs.push([send, copy]);
  }
  return pairs;
}
