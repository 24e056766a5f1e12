#include "group_frames.h"

#include <algorithm>

#include "app.h"
#include "groups.h"
#include "identifiers.h"
#include "users.h"

namespace olva {
namespace {

constexpr size_t kMaxInvitees = 50;
constexpr size_t kNameLimit = 100;     // characters
constexpr size_t kBodyLimit = 10000;   // characters

std::string session_of(const Json& data) {
  auto it = data.find("sessionId");
  if (it == data.end() || !it->is_string() || it->get<std::string>().size() > 100) return "";
  return it->get<std::string>();
}

// A text that is valid UTF-8, not blank and within the limit; "" otherwise.
std::string usable_text(const Json& data, const char* key, size_t limit) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_string()) return "";
  const std::string& text = it->get_ref<const std::string&>();
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) || utf8_length(text) > limit) return "";
  return trimmed(text).empty() ? "" : text;
}

// The invitees of a create: the user's buddies among the ids, each once, in the order given.
std::vector<int64_t> invitees(App& app, int64_t creator, const Json& data) {
  std::vector<int64_t> ids;
  auto it = data.find("inviteUserIds");
  if (it == data.end() || !it->is_array()) return ids;
  for (const Json& value : *it) {
    if (!value.is_number_integer()) continue;
    int64_t id = value.get<int64_t>();
    if (id > 0 && id != creator && std::find(ids.begin(), ids.end(), id) == ids.end() && are_buddies(app.db, creator, id))
      ids.push_back(id);
    if (ids.size() == kMaxInvitees) break;
  }
  return ids;
}

// A live session of the creator whose members are exactly these people.
std::string session_with_members(App& app, int64_t creator, const std::set<int64_t>& people) {
  auto rows = app.db.prepare(
      "SELECT s.id FROM group_sessions s JOIN group_members m ON m.session_id = s.id "
      "WHERE m.user_id = ? AND s.ended_at IS NULL ORDER BY s.created_at DESC");
  rows.bind(1, creator);
  while (rows.step())
    if (member_ids(app.db, rows.text(0)) == people) return rows.text(0);
  return "";
}

// Members who are not buddies see nothing of each other's presence in /presence/all, and the
// group window draws presence and pictures only from presence updates: the joiner hears the
// others', and on arrival the others hear the joiner's.
void share_presence(App& app, const std::string& session, int64_t joiner, bool arrives) {
  for (int64_t other : member_ids(app.db, session)) {
    if (other == joiner || are_buddies(app.db, joiner, other)) continue;
    send_presence_to(app, other, joiner);
    if (arrives) send_presence_to(app, joiner, other);
  }
}

}  // namespace

void create_group_session(App& app, Connection& connection, const Json& data) {
  int64_t creator = connection.user_id;
  std::vector<int64_t> invited = invitees(app, creator, data);
  if (invited.empty()) return;
  std::set<int64_t> people(invited.begin(), invited.end());
  people.insert(creator);

  Transaction tx(app.db);
  std::string session = session_with_members(app, creator, people);
  bool reused = !session.empty();
  std::vector<int64_t> to_invite;
  if (reused) {
    app.db.prepare("UPDATE group_members SET status = 'active' WHERE session_id = ? AND user_id = ?")
        .bind(1, session).bind(2, creator).run();
    for (const Member& member : members_of(app.db, session))
      if (member.status == "pending") to_invite.push_back(member.user_id);
  } else {
    session = random_id();
    app.db.prepare("INSERT INTO group_sessions (id, creator_id, created_at, last_activity) VALUES (?, ?, ?, ?)")
        .bind(1, session).bind(2, creator).bind(3, app.now()).bind(4, app.now()).run();
    app.db.prepare("INSERT INTO group_members (session_id, user_id, role, status, position) VALUES (?, ?, 'creator', 'active', 0)")
        .bind(1, session).bind(2, creator).run();
    for (size_t i = 0; i < invited.size(); ++i)
      app.db.prepare("INSERT INTO group_members (session_id, user_id, role, status, position) VALUES (?, ?, 'member', 'pending', ?)")
          .bind(1, session).bind(2, invited[i]).bind(3, static_cast<int64_t>(i + 1)).run();
    to_invite = invited;
  }
  tx.commit();

  app.hub.send_to_user(creator, frame("GROUP_SESSION_CREATED", {{"sessionId", session},
                                                                {"reused", reused},
                                                                {"participants", participant_list(app.db, session)}}));
  for (int64_t user : to_invite)
    app.hub.send_to_user(user, frame("GROUP_INVITE", {{"sessionId", session}, {"fromUserId", creator}}));
}

void join_group_session(App& app, Connection& connection, const Json& data) {
  std::string session = session_of(data);
  Transaction tx(app.db);
  auto member = membership(app.db, session, connection.user_id);
  if (!member) return;
  bool arrives = member->status == "pending" || member->disconnected;
  if (arrives)
    app.db.prepare("UPDATE group_members SET status = 'active', disconnected = 0 WHERE session_id = ? AND user_id = ?")
        .bind(1, session).bind(2, connection.user_id).run();
  tx.commit();

  app.hub.send(connection, frame("GROUP_SESSION_JOINED", {{"sessionId", session},
                                                          {"participants", participant_list(app.db, session)}}));
  share_presence(app, session, connection.user_id, arrives);
  // Repeated joins are answered but not announced: each announcement becomes a line in the windows.
  if (arrives) {
    std::set<int64_t> others = member_ids(app.db, session);
    others.erase(connection.user_id);
    app.hub.send_to_users(others, frame("GROUP_PARTICIPANT_JOINED", {{"sessionId", session},
                                                                    {"userId", connection.user_id},
                                                                    {"name", member->name},
                                                                    {"tsUnix", app.now()}}));
  }
}

void leave_group_session_frame(App& app, Connection& connection, const Json& data) {
  leave_group(app, session_of(data), connection.user_id);
}

void rename_group_session(App& app, Connection& connection, const Json& data) {
  std::string session = session_of(data);
  std::string name = trimmed(usable_text(data, "name", kNameLimit));
  if (name.empty()) return;
  Transaction tx(app.db);
  if (!membership(app.db, session, connection.user_id)) return;
  app.db.prepare("UPDATE group_sessions SET name = ? WHERE id = ?").bind(1, name).bind(2, session).run();
  tx.commit();
  app.hub.send_to_users(member_ids(app.db, session), frame("GROUP_SESSION_RENAMED", {{"sessionId", session},
                                                                                     {"name", name},
                                                                                     {"renamedByName", display_name_of(app.db, connection.user_id)},
                                                                                     {"tsUnix", app.now()}}));
}

void send_group_message(App& app, Connection& connection, const Json& data) {
  std::string session = session_of(data);
  std::string body = usable_text(data, "body", kBodyLimit);
  if (body.empty()) return;
  auto client_id = data.find("clientMsgId");
  std::string client_msg_id =
      client_id != data.end() && client_id->is_string() && client_id->get<std::string>().size() <= 100 ? client_id->get<std::string>() : "";

  std::string id = random_id();
  int64_t now = app.now();
  Transaction tx(app.db);
  if (!membership(app.db, session, connection.user_id)) return;
  app.db.prepare("INSERT INTO group_messages (id, session_id, from_id, body, client_msg_id, ts) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, id).bind(2, session).bind(3, connection.user_id).bind(4, body).bind(5, client_msg_id).bind(6, now).run();
  app.db.prepare("UPDATE group_sessions SET last_activity = ? WHERE id = ?").bind(1, now).bind(2, session).run();
  tx.commit();
  // The sender's window shows its own message only from this echo.
  app.hub.send_to_users(member_ids(app.db, session), frame("GROUP_MSG_RECV", {{"sessionId", session},
                                                                              {"msgId", id},
                                                                              {"fromUserId", connection.user_id},
                                                                              {"fromName", display_name_of(app.db, connection.user_id)},
                                                                              {"body", body},
                                                                              {"tsUnix", now}}));
}

void group_member_went_offline(App& app, int64_t user_id) {
  Transaction tx(app.db);
  std::vector<std::string> sessions;
  auto rows = app.db.prepare(
      "SELECT m.session_id FROM group_members m JOIN group_sessions s ON s.id = m.session_id "
      "WHERE m.user_id = ? AND m.status = 'active' AND m.disconnected = 0 AND s.ended_at IS NULL");
  rows.bind(1, user_id);
  while (rows.step()) sessions.push_back(rows.text(0));
  app.db.prepare(
      "UPDATE group_members SET disconnected = 1 WHERE user_id = ? AND status = 'active' AND disconnected = 0")
      .bind(1, user_id).run();
  tx.commit();
  std::string name = display_name_of(app.db, user_id);
  for (const std::string& session : sessions) {
    std::set<int64_t> others = member_ids(app.db, session);
    others.erase(user_id);
    app.hub.send_to_users(others, frame("GROUP_PARTICIPANT_LEFT", {{"sessionId", session},
                                                                  {"userId", user_id},
                                                                  {"name", name},
                                                                  {"reason", "disconnected"},
                                                                  {"tsUnix", app.now()}}));
  }
}

}  // namespace olva
