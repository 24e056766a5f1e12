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

// An account made without registering: no invite, no password hashing, and none can sign in.
int64_t add_account_without_sign_in(App& app, const std::string& email, const std::string& name) {
  std::string digits = unused_im_id(app.db);
  app.db.prepare("INSERT INTO users (email, password_hash, display_name, im_id, created_at) VALUES (?, '!', ?, ?, ?)")
      .bind(1, email).bind(2, valid_display_name(name)).bind(3, digits).bind(4, app.now()).run();
  return app.db.last_insert_id();
}

// Accounts each already a buddy of the user, for lists far longer than registering one by one allows.
Response add_buddies(App& app, Request& request) {
  Json body = request.json_object();
  int64_t user_id = existing_user(app, require_id(body, "userId"));
  int64_t count = require_id(body, "count");
  if (count > 20000) throw Refusal(400, "At most 20000 buddies at once.");
  std::string prefix = body.contains("namePrefix") ? require_string(body, "namePrefix") : "Buddy";
  Json made = Json::array();
  Transaction tx(app.db);
  for (int64_t i = 1; i <= count; ++i) {
    std::string email = "buddy." + random_id() + "@test-hooks.invalid";
    int64_t buddy_id = add_account_without_sign_in(app, email, prefix + " " + std::to_string(i));
    auto befriend = app.db.prepare("INSERT INTO buddies (user_id, buddy_id, since) VALUES (?, ?, ?), (?, ?, ?)");
    befriend.bind(1, user_id).bind(2, buddy_id).bind(3, app.now()).bind(4, buddy_id).bind(5, user_id).bind(6, app.now()).run();
    auto user = find_user(app.db, buddy_id);
    made.push_back({{"userId", buddy_id}, {"imId", user->im_id}, {"displayName", user->display_name}});
  }
  tx.commit();
  return json_reply({{"buddies", made}});
}

// Writes the frames given, in order, to every connection of the user, as if the server had made them.
Response send_frames(App& app, Request& request) {
  Json body = request.json_object();
  int64_t user_id = existing_user(app, require_id(body, "userId"));
  if (!body.contains("frames") || !body["frames"].is_array()) throw Refusal(400, "frames must be a list.");
  for (const Json& frame : body["frames"]) {
    if (!frame.is_object()) throw Refusal(400, "Each frame must be an object.");
    app.hub.send_to_user(user_id, frame);
  }
  return json_reply({{"sent", body["frames"].size()}});
}

// A live group session of the creator with one new account per name, everyone active: a group larger
// than a create may invite.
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
    int64_t user_id = add_account_without_sign_in(app, session + "." + std::to_string(position) + "@members.invalid", name.get<std::string>());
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
  router.add({"POST", "/__test/buddies", Auth::none, kJsonBodyLimit, add_buddies});
  router.add({"POST", "/__test/send-frames", Auth::none, 4 * 1024 * 1024, send_frames});
  router.add({"POST", "/__test/group-session", Auth::none, kJsonBodyLimit, make_group});
}

}  // namespace olva
