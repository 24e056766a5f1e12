// One-to-one messages: sending (delivered over the socket to the recipient only), history pages,
// unread counts and marking read. Only buddies can write to each other.
#include <algorithm>

#include "app.h"
#include "attachments.h"
#include "identifiers.h"
#include "query_values.h"
#include "refusal.h"
#include "routes.h"
#include "unread.h"
#include "users.h"

namespace olva {
namespace {

constexpr size_t kBodyLimit = 10000;       // characters
constexpr size_t kAttachmentsPerMessage = 10;

int64_t buddy_of(App& app, int64_t me, int64_t buddy) {
  if (!are_buddies(app.db, me, buddy)) throw Refusal(404, "That user is not one of your buddies.");
  return buddy;
}

// The attachments a send names, looked up by id: only the sender's own uploads count, and the
// records forwarded are the server's.
Json sent_attachments(App& app, int64_t sender, const Json& body) {
  Json records = Json::array();
  auto it = body.find("attachments");
  if (it == body.end() || it->is_null()) return records;
  if (!it->is_array()) throw Refusal(400, "attachments must be a list.");
  if (it->size() > kAttachmentsPerMessage) throw Refusal(400, "A message can carry at most 10 attachments.");
  for (const Json& item : *it) {
    auto id = item.is_object() ? item.find("id") : item.end();
    if (!item.is_object() || id == item.end() || !id->is_string()) throw Refusal(400, "Each attachment needs its id.");
    auto owner = app.db.prepare("SELECT uploader_id FROM attachments WHERE id = ?");
    if (!owner.bind(1, id->get<std::string>()).step() || owner.integer(0) != sender)
      throw Refusal(400, "An attachment of this message was not uploaded by you.");
    records.push_back(*attachment_record(app.db, id->get<std::string>()));
  }
  return records;
}

Response send_message(App& app, Request& request) {
  Json body = request.json_object();
  int64_t to = buddy_of(app, request.user_id, require_id(body, "toUserId"));
  std::string text = require_string(body, "body");
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    throw Refusal(400, "The message is not valid text.");
  if (utf8_length(text) > kBodyLimit) throw Refusal(400, "The message is too long (10000 characters at most).");
  Json attachments = sent_attachments(app, request.user_id, body);
  if (trimmed(text).empty() && attachments.empty()) throw Refusal(400, "The message is empty.");

  std::string id = random_id();
  int64_t now = app.now();
  Transaction tx(app.db);
  app.db.prepare("INSERT INTO messages (id, from_id, to_id, body, ts) VALUES (?, ?, ?, ?, ?)")
      .bind(1, id).bind(2, request.user_id).bind(3, to).bind(4, text).bind(5, now).run();
  int64_t seq = app.db.last_insert_id();
  for (size_t i = 0; i < attachments.size(); ++i)
    app.db.prepare("INSERT INTO message_attachments (message_seq, position, attachment_id) VALUES (?, ?, ?)")
        .bind(1, seq).bind(2, static_cast<int64_t>(i)).bind(3, attachments[i]["id"].get<std::string>()).run();
  tx.commit();

  // The frame names no recipient, so it must never reach the sender's own connections.
  app.hub.send_to_user(to, frame("MSG_RECV", {{"fromUserId", request.user_id},
                                              {"body", text},
                                              {"msgId", id},
                                              {"tsUnix", now},
                                              {"attachments", attachments}}));
  return json_reply({{"msgId", id}, {"timestamp", now}});
}

Response history(App& app, Request& request) {
  int64_t me = request.user_id;
  int64_t buddy = buddy_of(app, me, require_query_id(request, "buddyId"));
  int64_t limit = query_limit(request, 50, 250);

  int64_t before = INT64_MAX;
  if (auto id = request.query_value("before"); id && !id->empty()) {
    auto row = app.db.prepare(
        "SELECT seq FROM messages WHERE id = ? AND ((from_id = ?2 AND to_id = ?3) OR (from_id = ?3 AND to_id = ?2))");
    // An id from elsewhere (the client's own placeholder, say) names no place in this history.
    if (!row.bind(1, *id).bind(2, me).bind(3, buddy).step())
      return json_reply({{"messages", Json::array()}, {"hasMore", false}});
    before = row.integer(0);
  }

  auto rows = app.db.prepare(
      "SELECT seq, id, from_id, body, ts FROM messages "
      "WHERE ((from_id = ?1 AND to_id = ?2) OR (from_id = ?2 AND to_id = ?1)) AND seq < ?3 "
      "ORDER BY seq DESC LIMIT ?4");
  rows.bind(1, me).bind(2, buddy).bind(3, before).bind(4, limit + 1);
  Json messages = Json::array();
  bool has_more = false;
  while (rows.step()) {
    if (static_cast<int64_t>(messages.size()) == limit) {
      has_more = true;
      break;
    }
    messages.push_back({{"id", rows.text(1)},
                        {"fromUserId", rows.integer(2)},
                        {"body", rows.text(3)},
                        {"tsUnix", rows.integer(4)},
                        {"attachments", message_attachments(app.db, rows.integer(0))}});
  }
  std::reverse(messages.begin(), messages.end());
  return json_reply({{"messages", messages}, {"hasMore", has_more}});
}

Response unread(App& app, Request& request) {
  return json_reply({{"unreadCounts", unread_counts(app.db, request.user_id)}});
}

Response mark_read(App& app, Request& request) {
  int64_t buddy = buddy_of(app, request.user_id, require_id(request.json_object(), "buddyId"));
  Transaction tx(app.db);
  app.db.prepare("UPDATE messages SET read_at = ? WHERE from_id = ? AND to_id = ? AND read_at IS NULL")
      .bind(1, app.now()).bind(2, buddy).bind(3, request.user_id).run();
  tx.commit();
  return json_reply({{"ok", true}});
}

}  // namespace

void add_message_routes(Router& router) {
  router.add({"POST", "/messages", Auth::bearer, kJsonBodyLimit, send_message});
  router.add({"GET", "/messages/history", Auth::bearer, 0, history});
  router.add({"GET", "/messages/unread-counts", Auth::bearer, 0, unread});
  router.add({"POST", "/messages/mark-read", Auth::bearer, kJsonBodyLimit, mark_read});
}

}  // namespace olva
