// The group window's message list and participant list as pure updates: each takes the current list
// and an event's payload and gives the next list (the same list when nothing changes).
import { tiesInOrderOf } from "../shared/serverOrder";
import type { GroupChatMessage, GroupSystemInfo } from "../shared/windowEvents";
import { asObject, numberOf, textOf, type GroupParticipant } from "./groupUtil";

export type { GroupChatMessage, GroupSystemInfo };
type GroupSystemKind = GroupSystemInfo["kind"];

const STORED_KINDS: ReadonlySet<string> = new Set(["joined", "left", "renamed"]);

// Array.prototype.sort is stable, so lines with the same time keep their order.
const byTime = (list: GroupChatMessage[]) => list.sort((a, b) => a.ts - b.ts);

/** A time from a payload; a missing one (or 0) is the time of arrival. */
export function tsOr(value: unknown, now: number): number {
  return numberOf(value) || now;
}

/**
 * Adds the entries of a history batch whose ids are new, then orders the whole list by time; a batch is
 * a stretch of the server's order, so lines of one second take the batch's order.
 */
export function mergeGroupHistory(current: GroupChatMessage[], entries: unknown, now: number): GroupChatMessage[] {
  if (!Array.isArray(entries) || entries.length === 0) return current;
  const shown = new Map(current.map((m) => [m.id, m]));
  const seen = new Set(shown.keys());
  const added: GroupChatMessage[] = [];
  // The batch's lines in its order, those already shown included.
  const page: GroupChatMessage[] = [];
  for (const raw of entries) {
    const entry = asObject(raw);
    const id = textOf(entry.id).trim();
    if (id === "" || (seen.has(id) && !shown.has(id))) continue;
    if (shown.has(id)) {
      page.push(shown.get(id)!);
      shown.delete(id);
      continue;
    }
    seen.add(id);
    const message: GroupChatMessage = {
      id,
      fromUserId: numberOf(entry.fromUserId),
      fromName: textOf(entry.fromName),
      body: textOf(entry.body),
      ts: tsOr(entry.ts, now),
    };
    const system = storedSystemInfo(entry.system);
    if (system) message.system = system;
    added.push(message);
    page.push(message);
  }
  return added.length === 0 ? current : tiesInOrderOf(byTime([...current, ...added]), page, (m) => !m.system);
}

// Only the kinds the main window stores become system lines; any other entry stays a plain message.
function storedSystemInfo(value: unknown): GroupSystemInfo | undefined {
  const system = asObject(value);
  const kind = textOf(system.kind);
  if (!STORED_KINDS.has(kind)) return undefined;
  const info: GroupSystemInfo = { kind: kind as GroupSystemKind, userName: textOf(system.userName) };
  if (system.reason !== undefined && system.reason !== null) info.reason = textOf(system.reason);
  if (system.newName !== undefined && system.newName !== null) info.newName = textOf(system.newName);
  return info;
}

/** A "group:message" payload as a list line; its id falls back to "group:<from>:<ts>". */
export function messageFromPayload(p: Record<string, unknown>, now: number): GroupChatMessage {
  const fromUserId = numberOf(p.fromUserId);
  const ts = tsOr(p.ts, now);
  return {
    id: textOf(p.msgId) || `group:${fromUserId}:${ts}`,
    fromUserId,
    fromName: textOf(p.fromName),
    body: textOf(p.body),
    ts,
  };
}

/** Adds a message unless its id is already shown, keeping the list in time order. */
export function addGroupMessage(current: GroupChatMessage[], message: GroupChatMessage): GroupChatMessage[] {
  if (current.some((m) => m.id === message.id)) return current;
  return byTime([...current, message]);
}

function systemLine(id: string, fromUserId: number, fromName: string, ts: number, system: GroupSystemInfo): GroupChatMessage {
  return { id, fromUserId, fromName, body: "", ts, system };
}

export function joinedLine(userId: number, name: string, ts: number): GroupChatMessage {
  return systemLine(`sys:joined:${userId}:${ts}`, userId, name, ts, { kind: "joined", userName: name });
}

export function leftLine(userId: number, name: string, reason: string | undefined, ts: number): GroupChatMessage {
  const system: GroupSystemInfo = { kind: "left", userName: name };
  if (reason !== undefined) system.reason = reason;
  return systemLine(`sys:left:${userId}:${ts}`, userId, name, ts, system);
}

export function renamedLine(renamedByName: string, newName: string, ts: number): GroupChatMessage {
  return systemLine(`sys:renamed:${ts}`, 0, "", ts, { kind: "renamed", userName: renamedByName, newName });
}

/** Appends a "renamed" line unless a line with its id is already shown. */
export function addRenamedLine(current: GroupChatMessage[], line: GroupChatMessage): GroupChatMessage[] {
  return current.some((m) => m.id === line.id) ? current : [...current, line];
}

/**
 * Appends an "is now online" line for `userId`, named after the participant or "User <id>", unless
 * the last line already says the same user came online.
 */
export function addOnlineLine(
  current: GroupChatMessage[],
  participants: readonly GroupParticipant[],
  userId: number,
  now: number,
): GroupChatMessage[] {
  const name = participants.find((p) => p.id === userId)?.name ?? `User ${userId}`;
  const id = `sys:online:${userId}:${now}`;
  const last = current[current.length - 1];
  if (last?.system?.kind === "online" && last.fromUserId === userId) return current;
  if (current.some((m) => m.id === id)) return current;
  return [...current, systemLine(id, userId, name, now, { kind: "online", userName: name })];
}

/** A new member is appended; a known one changes status and role only when the status changes. */
export function upsertParticipant(current: GroupParticipant[], next: GroupParticipant): GroupParticipant[] {
  const index = current.findIndex((p) => p.id === next.id);
  if (index < 0) return [...current, next];
  const known = current[index];
  if (known.status === next.status) return current;
  const copy = [...current];
  copy[index] = { ...known, status: next.status, role: next.role };
  return copy;
}

/** A known member becomes active; someone unknown is not added. */
export function markParticipantActive(current: GroupParticipant[], userId: number): GroupParticipant[] {
  const index = current.findIndex((p) => p.id === userId);
  if (index < 0 || current[index].status === "active") return current;
  const copy = [...current];
  copy[index] = { ...current[index], status: "active" };
  return copy;
}

export function removeParticipant(current: GroupParticipant[], userId: number): GroupParticipant[] {
  return current.some((p) => p.id === userId) ? current.filter((p) => p.id !== userId) : current;
}
