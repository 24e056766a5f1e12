#include "schema.h"

namespace olva {

void create_schema(Db& db) {
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL,
  im_id TEXT NOT NULL UNIQUE,
  token_generation INTEGER NOT NULL DEFAULT 0,
  avatar_version INTEGER NOT NULL DEFAULT 1,
  stock_avatar TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS avatars (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  mime TEXT NOT NULL,
  data BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS invites (
  code TEXT PRIMARY KEY,
  creator_id INTEGER REFERENCES users(id),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER,
  used_by INTEGER REFERENCES users(id),
  revoked_at INTEGER
);
CREATE INDEX IF NOT EXISTS invites_by_creator ON invites(creator_id);
CREATE TABLE IF NOT EXISTS buddy_requests (
  from_id INTEGER NOT NULL REFERENCES users(id),
  to_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL,
  PRIMARY KEY (from_id, to_id)
);
CREATE INDEX IF NOT EXISTS buddy_requests_to ON buddy_requests(to_id);
CREATE TABLE IF NOT EXISTS buddies (
  user_id INTEGER NOT NULL REFERENCES users(id),
  buddy_id INTEGER NOT NULL REFERENCES users(id),
  since INTEGER NOT NULL,
  PRIMARY KEY (user_id, buddy_id)
);
CREATE TABLE IF NOT EXISTS blobs (
  sha256 TEXT PRIMARY KEY,
  data BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS attachments (
  id TEXT PRIMARY KEY,
  uploader_id INTEGER NOT NULL REFERENCES users(id),
  sha256 TEXT NOT NULL REFERENCES blobs(sha256),
  mime TEXT NOT NULL,
  filename TEXT NOT NULL,
  size INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  from_id INTEGER NOT NULL REFERENCES users(id),
  to_id INTEGER NOT NULL REFERENCES users(id),
  body TEXT NOT NULL,
  ts INTEGER NOT NULL,
  delivered_at INTEGER,
  read_at INTEGER
);
CREATE INDEX IF NOT EXISTS messages_pair ON messages(from_id, to_id, seq);
CREATE INDEX IF NOT EXISTS messages_unread ON messages(to_id, read_at);
CREATE TABLE IF NOT EXISTS message_attachments (
  message_seq INTEGER NOT NULL REFERENCES messages(seq),
  position INTEGER NOT NULL,
  attachment_id TEXT NOT NULL REFERENCES attachments(id),
  PRIMARY KEY (message_seq, position)
);
CREATE INDEX IF NOT EXISTS message_attachments_by_attachment ON message_attachments(attachment_id);
CREATE TABLE IF NOT EXISTS group_sessions (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  creator_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL,
  last_activity INTEGER NOT NULL,
  ended_at INTEGER
);
CREATE TABLE IF NOT EXISTS group_members (
  session_id TEXT NOT NULL REFERENCES group_sessions(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  role TEXT NOT NULL,
  status TEXT NOT NULL,
  position INTEGER NOT NULL,
  disconnected INTEGER NOT NULL DEFAULT 0,
  last_read_seq INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (session_id, user_id)
);
CREATE INDEX IF NOT EXISTS group_members_by_user ON group_members(user_id);
CREATE TABLE IF NOT EXISTS group_messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  session_id TEXT NOT NULL REFERENCES group_sessions(id),
  from_id INTEGER NOT NULL REFERENCES users(id),
  body TEXT NOT NULL,
  client_msg_id TEXT NOT NULL DEFAULT '',
  ts INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS group_messages_by_session ON group_messages(session_id, seq);
)sql");
}

}  // namespace olva
