// Group sessions over REST: the user's list, leaving, history, unread counts and marking read.
// Creating, joining and renaming happen over the socket only.
#include "app.h"
#include "groups.h"
#include "query_values.h"
#include "refusal.h"
#include "routes.h"
#include "unread.h"

namespace olva {
namespace {

std::string member_session(App& app, int64_t user_id, const std::string& session_id) {
  if (session_id.empty() || !membership(app.db, session_id, user_id))
    throw Refusal(404, "You are not in that group session.");
  return session_id;
}

std::string session_in_query(App& app, const Request& request) {
  return member_session(app, request.user_id, request.query_value("sessionId").value_or(""));
}

Response list_sessions(App& app, Request& request) {
  Json list = Json::array();
  auto rows = app.db.prepare(
      "SELECT s.id, s.name, s.last_activity, s.creator_id FROM group_sessions s "
      "JOIN group_members m ON m.session_id = s.id "
      "WHERE m.user_id = ? AND s.ended_at IS NULL ORDER BY s.last_activity DESC, s.created_at DESC");
  rows.bind(1, request.user_id);
  while (rows.step()) {
    std::string id = rows.text(0);
    Json participants = Json::object();
    for (const Member& member : members_of(app.db, id)) participants[std::to_string(member.user_id)] = member.name;
    list.push_back({{"id", id},
                    {"name", rows.text(1)},
                    {"participants", participants},
                    {"participantCount", participants.size()},
                    {"lastActivity", rows.integer(2)},
                    {"creatorId", rows.integer(3)}});
  }
  return json_reply(list);
}

Response leave(App& app, Request& request) {
  std::string session = require_string(request.json_object(), "sessionId");
  if (!leave_group(app, session, request.user_id)) throw Refusal(404, "You are not in that group session.");
  return json_reply({{"ok", true}});
}

Response history(App& app, Request& request) {
  std::string session = session_in_query(app, request);
  int64_t limit = query_limit(request, 200, 1000);
  auto rows = app.db.prepare(
      "SELECT id, from_id, body, ts FROM (SELECT * FROM group_messages WHERE session_id = ? ORDER BY seq DESC LIMIT ?) "
      "ORDER BY seq");
  rows.bind(1, session).bind(2, limit);
  Json messages = Json::array();
  while (rows.step())
    messages.push_back({{"id", rows.text(0)}, {"fromUserId", rows.integer(1)}, {"body", rows.text(2)}, {"tsUnix", rows.integer(3)}});
  return json_reply({{"messages", messages}});
}

Response unread(App& app, Request& request) {
  return json_reply({{"unreadCounts", group_unread_counts(app.db, request.user_id)}});
}

Response mark_read(App& app, Request& request) {
  std::string session = member_session(app, request.user_id, require_string(request.json_object(), "sessionId"));
  Transaction tx(app.db);
  app.db.prepare(
      "UPDATE group_members SET last_read_seq = (SELECT COALESCE(MAX(seq), 0) FROM group_messages WHERE session_id = ?1) "
      "WHERE session_id = ?1 AND user_id = ?2").bind(1, session).bind(2, request.user_id).run();
  tx.commit();
  return json_reply({{"ok", true}});
}

}  // namespace

void add_group_routes(Router& router) {
  router.add({"GET", "/group-sessions", Auth::bearer, 0, list_sessions});
  router.add({"POST", "/group-sessions/leave", Auth::bearer, kJsonBodyLimit, leave});
  router.add({"GET", "/group-messages/history", Auth::bearer, 0, history});
  router.add({"GET", "/group-messages/unread-counts", Auth::bearer, 0, unread});
  router.add({"POST", "/group-messages/mark-read", Auth::bearer, kJsonBodyLimit, mark_read});
}

}  // namespace olva
