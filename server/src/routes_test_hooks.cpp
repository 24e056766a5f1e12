// Routes for tests only, served only with --test-hooks, under a prefix the client never uses.
#include <cstdlib>

#include "app.h"
#include "identifiers.h"
#include "refusal.h"
#include "routes.h"
#include "users.h"

namespace olva {
namespace {

int64_t existing_user(App& app, int64_t user_id) {
  if (!find_user(app.db, user_id)) throw Refusal(404, "No such user.");
  return user_id;
}

int64_t user_in_query(App& app, const Request& request) {
  auto text = request.query_value("userId");
  char* end = nullptr;
  long long id = text ? std::strtoll(text->c_str(), &end, 10) : 0;
  if (!text || text->empty() || *end != '\0' || id <= 0) throw Refusal(400, "userId must be a positive whole number.");
  return existing_user(app, id);
}

// Every token issued before this call stops working.
Response revoke_tokens(App& app, Request& request) {
  int64_t user_id = existing_user(app, require_id(request.json_object(), "userId"));
  Transaction tx(app.db);
  app.db.prepare("UPDATE users SET token_generation = token_generation + 1 WHERE id = ?").bind(1, user_id).run();
  tx.commit();
  return no_content();
}

Response close_sockets(App& app, Request& request) {
  Json body = request.json_object();
  int64_t user_id = existing_user(app, require_id(body, "userId"));
  int64_t code = require_id(body, "code");
  std::string reason = body.contains("reason") ? require_string(body, "reason") : "";
  // What a server may send: 1000 and the registered codes above it, or the private range.
  if (code != 1000 && (code < 1001 || code > 4999 || code == 1004 || code == 1005 || code == 1006 || code == 1015))
    throw Refusal(400, "That close code cannot be sent.");
  if (reason.size() > 123) throw Refusal(400, "The reason is too long.");
  size_t count = app.hub.connection_count(user_id);
  app.hub.close_user(user_id, static_cast<int>(code), reason);
  return json_reply({{"closed", count}});
}

Response list_frames(App& app, Request& request) {
  const FrameLog* log = app.hub.frames_of(user_in_query(app, request));
  Json sent = Json::array(), received = Json::array();
  if (log) {
    for (const Json& frame : log->sent) sent.push_back(frame);
    for (const Json& frame : log->received) received.push_back(frame);
  }
  return json_reply({{"sent", sent}, {"received", received}});
}

Response clear_frames(App& app, Request& request) {
  app.hub.clear_frames(user_in_query(app, request));
  return no_content();
}

// A live group session of the creator with one new account per name, everyone active: a group larger
// than a create may invite. The accounts have no password and cannot sign in.
Response make_group(App& app, Request& request) {
  Json body = request.json_object();
  int64_t creator = existing_user(app, require_id(body, "creatorId"));
  auto names = body.find("names");
  if (names == body.end() || !names->is_array()) throw Refusal(400, "names must be a list.");
  Transaction tx(app.db);
  std::string session = random_id();
  app.db.prepare("INSERT INTO group_sessions (id, creator_id, created_at, last_activity) VALUES (?, ?, ?, ?)")
      .bind(1, session).bind(2, creator).bind(3, app.now()).bind(4, app.now()).run();
  app.db.prepare("INSERT INTO group_members (session_id, user_id, role, status, position) VALUES (?, ?, 'creator', 'active', 0)")
      .bind(1, session).bind(2, creator).run();
  Json ids = Json::array();
  for (const Json& name : *names) {
    if (!name.is_string()) throw Refusal(400, "Each name must be a text.");
    int64_t position = static_cast<int64_t>(ids.size()) + 1;
    app.db.prepare("INSERT INTO users (email, password_hash, display_name, im_id, created_at) VALUES (?, '', ?, ?, ?)")
        .bind(1, session + "." + std::to_string(position) + "@members.invalid")
        .bind(2, valid_display_name(name.get<std::string>())).bind(3, unused_im_id(app.db)).bind(4, app.now()).run();
    int64_t user_id = app.db.last_insert_id();
    app.db.prepare("INSERT INTO group_members (session_id, user_id, role, status, position) VALUES (?, ?, 'member', 'active', ?)")
        .bind(1, session).bind(2, user_id).bind(3, position).run();
    ids.push_back(user_id);
  }
  tx.commit();
  return json_reply({{"sessionId", session}, {"userIds", ids}});
}

}  // namespace

void add_test_hook_routes(Router& router) {
  router.add({"POST", "/__test/revoke-tokens", Auth::none, kJsonBodyLimit, revoke_tokens});
  router.add({"POST", "/__test/close-sockets", Auth::none, kJsonBodyLimit, close_sockets});
  router.add({"GET", "/__test/frames", Auth::none, 0, list_frames});
  router.add({"DELETE", "/__test/frames", Auth::none, 0, clear_frames});
  router.add({"POST", "/__test/group-session", Auth::none, kJsonBodyLimit, make_group});
}

}  // namespace olva
