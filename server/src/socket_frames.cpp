#include "socket_frames.h"

#include <functional>
#include <map>

#include "app.h"
#include "bearer.h"
#include "group_frames.h"
#include "unread.h"
#include "users.h"

namespace olva {
namespace {

using FrameHandler = std::function<void(App&, Connection&, const Json&)>;

// The received-frame log is for tests; it never keeps a token.
Json without_secrets(const Json& message) {
  Json copy = message;
  if (copy["type"] == "HELLO" && copy["data"].contains("token")) {
    auto& token = copy["data"]["token"];
    token = token.is_string() && token.get<std::string>().empty() ? "" : "[redacted]";
  }
  return copy;
}

std::string short_text(const Json& data, const char* key, size_t limit) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_string() || it->get<std::string>().size() > limit) return "";
  return it->get<std::string>();
}

void hello(App& app, Connection& connection, const Json& data) {
  auto it = data.find("token");
  auto user = it != data.end() && it->is_string() ? user_of_token(app, it->get<std::string>()) : std::nullopt;
  if (!user) {
    soup_websocket_connection_close(connection.socket, 1008, "bad token");
    return;
  }
  if (connection.hello_timer) g_source_remove(connection.hello_timer);
  connection.hello_timer = 0;
  bool first = !app.hub.online(*user);
  app.hub.bind(connection, *user);
  app.hub.record_received(*user, without_secrets(frame("HELLO", data)));
  presence_connected(app, *user, short_text(data, "device", 32), first);
  app.hub.send(connection, frame("STATE_SYNC", {{"unread", unread_counts(app.db, *user)},
                                                {"groupUnread", group_unread_counts(app.db, *user)}}));
}

std::optional<int64_t> buddy_target(App& app, int64_t user_id, const Json& data) {
  auto it = data.find("toUserId");
  if (it == data.end() || !it->is_number_integer()) return std::nullopt;
  int64_t target = it->get<int64_t>();
  if (target <= 0 || !are_buddies(app.db, user_id, target)) return std::nullopt;
  return target;
}

void typing(App& app, Connection& connection, const Json& data) {
  auto target = buddy_target(app, connection.user_id, data);
  auto is_typing = data.find("isTyping");
  if (!target || is_typing == data.end() || !is_typing->is_boolean()) return;
  app.hub.send_to_user(*target, frame("TYPING_UPDATE", {{"fromUserId", connection.user_id}, {"isTyping", *is_typing}}));
}

void nudge(App& app, Connection& connection, const Json& data) {
  if (auto target = buddy_target(app, connection.user_id, data))
    app.hub.send_to_user(*target, frame("NUDGE_RECV", {{"fromUserId", connection.user_id}}));
}

void acknowledge(App& app, Connection& connection, const Json& data) {
  auto it = data.find("msgId");
  if (it == data.end() || !it->is_string()) return;
  Transaction tx(app.db);
  app.db.prepare("UPDATE messages SET delivered_at = ? WHERE id = ? AND to_id = ? AND delivered_at IS NULL")
      .bind(1, app.now()).bind(2, it->get<std::string>()).bind(3, connection.user_id).run();
  tx.commit();
}

void goodbye(App& app, Connection& connection, const Json&) {
  if (int64_t user_id = app.hub.unbind(connection)) handle_departure(app, user_id);
}

void report(App& app, Connection& connection, const Json& data) { presence_reported(app, connection.user_id, data); }

const std::map<std::string, FrameHandler>& frame_handlers() {
  static const std::map<std::string, FrameHandler> handlers = {
      {"PRESENCE_REPORT", report},
      {"TYPING", typing},
      {"NUDGE", nudge},
      {"MSG_ACK", acknowledge},
      {"GOODBYE", goodbye},
      {"CREATE_GROUP_SESSION", create_group_session},
      {"JOIN_GROUP_SESSION", join_group_session},
      {"LEAVE_GROUP_SESSION", leave_group_session_frame},
      {"RENAME_GROUP_SESSION", rename_group_session},
      {"GROUP_MSG_SEND", send_group_message},
  };
  return handlers;
}

}  // namespace

void handle_frame(App& app, Connection& connection, const std::string& text) {
  Json message = Json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return;
  auto data_it = message.find("data");
  Json data = data_it != message.end() && data_it->is_object() ? *data_it : Json::object();
  std::string kind = type->get<std::string>();

  try {
    // Until a good HELLO, nothing else is listened to.
    if (!connection.user_id) {
      if (kind == "HELLO") hello(app, connection, data);
      return;
    }
    app.hub.record_received(connection.user_id, without_secrets(message));
    auto handler = frame_handlers().find(kind);
    if (handler != frame_handlers().end()) handler->second(app, connection, data);
  } catch (const std::exception& error) {
    g_printerr("[server] frame %s from user %lld failed: %s\n", kind.c_str(),
               static_cast<long long>(connection.user_id), error.what());
  }
}

void handle_departure(App& app, int64_t user_id) {
  if (app.hub.online(user_id)) return;
  presence_disconnected(app, user_id);
  group_member_went_offline(app, user_id);
}

}  // namespace olva
