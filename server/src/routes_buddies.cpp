// Buddies and buddy requests. The relation is symmetric and made only by an accept; every change
// of either party's lists is followed by BUDDY_ADDED to both.
#include "app.h"
#include "identifiers.h"
#include "notify.h"
#include "refusal.h"
#include "routes.h"
#include "users.h"

namespace olva {
namespace {

Json person(const Statement& row) {
  return {{"userId", row.integer(0)}, {"imId", format_im_id(row.text(1))}, {"displayName", row.text(2)}};
}

Response list_buddies(App& app, Request& request) {
  Json list = Json::array();
  auto rows = app.db.prepare(
      "SELECT u.id, u.im_id, u.display_name FROM buddies b JOIN users u ON u.id = b.buddy_id "
      "WHERE b.user_id = ? ORDER BY u.display_name COLLATE NOCASE, u.id");
  rows.bind(1, request.user_id);
  while (rows.step()) list.push_back(person(rows));
  return json_reply(list);
}

Response list_pending(App& app, Request& request) {
  Json list = Json::array();
  auto rows = app.db.prepare(
      "SELECT u.id, u.im_id, u.display_name, r.from_id = ?1 FROM buddy_requests r "
      "JOIN users u ON u.id = CASE WHEN r.from_id = ?1 THEN r.to_id ELSE r.from_id END "
      "WHERE r.from_id = ?1 OR r.to_id = ?1 ORDER BY r.created_at, u.id");
  rows.bind(1, request.user_id);
  while (rows.step()) {
    Json entry = person(rows);
    entry["requestDirection"] = rows.integer(3) ? "outgoing" : "incoming";
    list.push_back(entry);
  }
  return json_reply(list);
}

bool has_request(App& app, int64_t from, int64_t to) {
  return app.db.prepare("SELECT 1 FROM buddy_requests WHERE from_id = ? AND to_id = ?").bind(1, from).bind(2, to).step();
}

// Makes two users buddies and drops the requests between them. Runs inside the caller's transaction.
void make_buddies(App& app, int64_t a, int64_t b) {
  for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    app.db.prepare("INSERT OR IGNORE INTO buddies (user_id, buddy_id, since) VALUES (?, ?, ?)")
        .bind(1, x).bind(2, y).bind(3, app.now()).run();
    app.db.prepare("DELETE FROM buddy_requests WHERE from_id = ? AND to_id = ?").bind(1, x).bind(2, y).run();
  }
}

// A new buddy's presence is pushed at once: the list refresh that BUDDY_ADDED starts does not
// reload presence.
void announce_new_buddies(App& app, int64_t a, int64_t b) {
  notify_lists_changed(app, {a, b});
  send_presence_to(app, a, b);
  send_presence_to(app, b, a);
}

Response request_buddy(App& app, Request& request) {
  std::string digits = im_id_digits(require_string(request.json_object(), "imId"));
  if (digits.empty()) throw Refusal(400, "Enter the nine digits of your buddy's number.");
  auto row = app.db.prepare("SELECT id FROM users WHERE im_id = ?");
  if (!row.bind(1, digits).step()) throw Refusal(404, "No user has that number.");
  int64_t me = request.user_id, target = row.integer(0);
  if (target == me) throw Refusal(400, "You cannot add yourself.");
  if (are_buddies(app.db, me, target)) throw Refusal(409, "You are already buddies.");

  Transaction tx(app.db);
  bool mutual = has_request(app, target, me);
  if (mutual)
    make_buddies(app, me, target);  // both asked: that is an accept
  else
    app.db.prepare("INSERT OR IGNORE INTO buddy_requests (from_id, to_id, created_at) VALUES (?, ?, ?)")
        .bind(1, me).bind(2, target).bind(3, app.now()).run();
  tx.commit();
  if (mutual)
    announce_new_buddies(app, me, target);
  else
    notify_lists_changed(app, {target, me});
  return no_content();
}

Response accept_buddy(App& app, Request& request) {
  int64_t from = require_id(request.json_object(), "fromUserId");
  Transaction tx(app.db);
  if (!has_request(app, from, request.user_id)) throw Refusal(404, "There is no such buddy request.");
  make_buddies(app, from, request.user_id);
  tx.commit();
  announce_new_buddies(app, from, request.user_id);
  return no_content();
}

Response decline_buddy(App& app, Request& request) {
  int64_t from = require_id(request.json_object(), "fromUserId");
  Transaction tx(app.db);
  if (!has_request(app, from, request.user_id)) throw Refusal(404, "There is no such buddy request.");
  app.db.prepare("DELETE FROM buddy_requests WHERE from_id = ? AND to_id = ?").bind(1, from).bind(2, request.user_id).run();
  tx.commit();
  notify_lists_changed(app, {from, request.user_id});
  return no_content();
}

Response all_presence(App& app, Request& request) {
  Json list = Json::array();
  for (int64_t buddy : buddies_of(app.db, request.user_id)) list.push_back(presence_info(app, buddy));
  return json_reply(list);
}

}  // namespace

void add_buddy_routes(Router& router) {
  router.add({"GET", "/buddies", Auth::bearer, 0, list_buddies});
  router.add({"GET", "/buddies/pending", Auth::bearer, 0, list_pending});
  router.add({"POST", "/buddies/request", Auth::bearer, kJsonBodyLimit, request_buddy});
  router.add({"POST", "/buddies/accept", Auth::bearer, kJsonBodyLimit, accept_buddy});
  router.add({"POST", "/buddies/decline", Auth::bearer, kJsonBodyLimit, decline_buddy});
  router.add({"GET", "/presence/all", Auth::bearer, 0, all_presence});
}

}  // namespace olva
