import type { PresenceState } from "./presence";

/** Server reply records, keys exactly as the server sends them. Times are Unix seconds. */

export interface AuthResponse {
  token: string;
}

export interface Me {
  userId: number;
  displayName: string;
  imId: string;
}

export interface Buddy {
  userId: number;
  imId: string;
  displayName: string;
}

export interface PendingRequest {
  userId: number;
  imId: string;
  displayName: string;
  /** "outgoing" for a request the user sent; anything else, or none, is incoming. */
  requestDirection?: string;
}

export interface PresenceInfo {
  userId: number;
  state: PresenceState | string;
  note: string;
  nowPlaying: string;
  avatarVersion: number;
  device: string;
}

export interface UnreadCounts {
  unreadCounts?: Record<string, number>;
}

export interface Attachment {
  id: string;
  sha256: string;
  mime: string;
  filename: string;
  /** Set by the main window once it has cached the file; never sent by the server. */
  localPath?: string;
}

export interface ServerMessage {
  id: string;
  fromUserId: number;
  body: string;
  tsUnix: number;
  attachments: Attachment[];
}

export interface MessageHistoryPage {
  messages: ServerMessage[];
  hasMore: boolean;
}

export interface SendMessageResult {
  msgId: string;
  timestamp: number;
}

export interface GroupSession {
  id: string;
  name: string;
  participants: Record<string, string>;
  participantCount?: number;
  lastActivity: number;
  creatorId: number;
}

export interface ServerGroupMessage {
  id: string;
  fromUserId: number;
  body: string;
  tsUnix: number;
}

export interface GroupMessageHistory {
  messages: ServerGroupMessage[];
}

export interface Invite {
  code: string;
  expiresAt?: string | number;
  usedAt?: string | number | null;
  usedByName?: string;
  usedByUserId?: number;
}

export interface DefaultAvatar {
  id: string | number;
  name: string;
  /** A path on the server beginning with "/". */
  url: string;
}

/** An avatar image as fetched: its bytes with their content type. */
export type AvatarImage = Blob;
