// The user's one-to-one sends that the server has not confirmed, kept in a file of the account's history
// folder so that a send still waiting when the program ends is found and settled at the next start; and
// the rule that pairs such a send with the server's copy of it.
//
// A/history/u_<owner>/sends.json   the sends not yet confirmed, oldest first
import { notBeforeSecondOf, type Attachment } from "../shared";
import { fileInFolder } from "./appFolder";
import type { HistoryEntry } from "./historyTypes";
import { ListFiles, type ListPlace } from "./listFiles";

export type PendingSendState = "sending" | "unknown" | "failed";

export interface PendingSend {
  /** Every client id that names this message: its first send and each send of the same content again. */
  clientMsgIds: string[];
  toUserId: number;
  body: string;
  attachments: Attachment[];
  /** When it was last sent, ms. */
  ts: number;
  /**
   * "sending": no answer yet; "unknown": it may be at the server, which could not be asked; "failed":
   * the server does not hold it.
   */
  state: PendingSendState;
}

export interface PendingSends {
  /** The account's unconfirmed sends; empty while nobody is signed in. */
  list(): Promise<PendingSend[]>;
  /** Applies `change` to the list and writes the file at once; resolves once it is written. */
  change(change: (list: PendingSend[]) => PendingSend[]): Promise<void>;
}

export function createPendingSends(getOwnerId: () => number): PendingSends {
  const files = new ListFiles<PendingSend>();
  const place = (ownerId: number): ListPlace => ({
    key: String(ownerId),
    path: () => fileInFolder(["history", `u_${ownerId}`], "sends.json"),
  });
  const owner = () => {
    const id = Number(getOwnerId());
    return Number.isSafeInteger(id) && id > 0 ? id : 0;
  };
  return {
    async list() {
      const ownerId = owner();
      return ownerId ? (await files.load(place(ownerId))).filter(isPendingSend) : [];
    },
    async change(change) {
      const ownerId = owner();
      if (!ownerId) return;
      if (await files.modify(place(ownerId), (list) => change(list.filter(isPendingSend)))) await files.writeNow(place(ownerId));
    },
  };
}

function isPendingSend(value: unknown): value is PendingSend {
  const send = value as PendingSend;
  return (
    typeof send === "object" &&
    send !== null &&
    Array.isArray(send.clientMsgIds) &&
    Number.isSafeInteger(send.toUserId) &&
    typeof send.body === "string" &&
    Array.isArray(send.attachments) &&
    typeof send.ts === "number"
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

/**
 * Pairs sends with the user's own messages of one server page: same content, a time at or after the send
 * (the server's whole second), and an id no other send has claimed. Each message and each send is taken
 * once, the oldest send with the oldest message that fits.
 */
export function matchSends(
  sends: readonly PendingSend[],
  entries: readonly HistoryEntry[],
  claimed: ReadonlySet<string>,
): [PendingSend, HistoryEntry][] {
  const open = [...sends].sort((a, b) => a.ts - b.ts);
  const pairs: [PendingSend, HistoryEntry][] = [];
  for (const entry of entries) {
    if (entry.dir !== "out" || !entry.id || claimed.has(entry.id)) continue;
    const key = contentKey(entry.body, entry.attachments);
    const at = open.findIndex((s) => contentKey(s.body, s.attachments) === key && notBeforeSecondOf(entry.ts, s.ts));
    if (at < 0) continue;
    pairs.push([open[at]!, entry]);
    open.splice(at, 1);
  }
  return pairs;
}
