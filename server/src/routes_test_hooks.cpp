// Routes for tests only, served only with --test-hooks, under a prefix the client never uses.
#include <cstdlib>

#include "app.h"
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

}  // namespace

void add_test_hook_routes(Router& router) {
  router.add({"POST", "/__test/revoke-tokens", Auth::none, kJsonBodyLimit, revoke_tokens});
  router.add({"POST", "/__test/close-sockets", Auth::none, kJsonBodyLimit, close_sockets});
  router.add({"GET", "/__test/frames", Auth::none, 0, list_frames});
  router.add({"DELETE", "/__test/frames", Auth::none, 0, clear_frames});
}

}  // namespace olva
