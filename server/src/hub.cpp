#include "hub.h"

namespace olva {
namespace {

constexpr size_t kFramesKept = 5000;

void keep(std::deque<Json>& log, const Json& frame) {
  log.push_back(frame);
  if (log.size() > kFramesKept) log.pop_front();
}

// The socket may be in the middle of emitting "closed" when it is forgotten: drop our reference later.
gboolean unref_later(gpointer socket) {
  g_object_unref(socket);
  return G_SOURCE_REMOVE;
}

}  // namespace

Json frame(const char* type, Json data) { return Json{{"type", type}, {"data", std::move(data)}}; }

Hub::~Hub() {
  for (auto& [id, connection] : connections_) {
    if (connection->hello_timer) g_source_remove(connection->hello_timer);
    g_signal_handlers_disconnect_by_data(connection->socket, connection.get());
    g_object_unref(connection->socket);
  }
}

Connection& Hub::add(SoupWebsocketConnection* socket) {
  auto connection = std::make_unique<Connection>();
  connection->id = next_id_++;
  connection->socket = SOUP_WEBSOCKET_CONNECTION(g_object_ref(socket));
  Connection& ref = *connection;
  connections_.emplace(ref.id, std::move(connection));
  return ref;
}

int64_t Hub::remove(uint64_t id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return 0;
  Connection& connection = *it->second;
  if (connection.hello_timer) g_source_remove(connection.hello_timer);
  int64_t user_id = unbind(connection);
  g_signal_handlers_disconnect_by_data(connection.socket, &connection);
  g_idle_add(unref_later, connection.socket);
  connections_.erase(it);
  return user_id;
}

int64_t Hub::unbind(Connection& connection) {
  int64_t user_id = connection.user_id;
  if (!user_id) return 0;
  auto owned = by_user_.find(user_id);
  owned->second.erase(connection.id);
  if (owned->second.empty()) by_user_.erase(owned);
  connection.user_id = 0;
  return user_id;
}

Connection* Hub::find(uint64_t id) {
  auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : it->second.get();
}

void Hub::bind(Connection& connection, int64_t user_id) {
  connection.user_id = user_id;
  by_user_[user_id].insert(connection.id);
}

bool Hub::online(int64_t user_id) const { return by_user_.count(user_id) > 0; }

size_t Hub::connection_count(int64_t user_id) const {
  auto it = by_user_.find(user_id);
  return it == by_user_.end() ? 0 : it->second.size();
}

void Hub::write(Connection& connection, const std::string& text) {
  if (soup_websocket_connection_get_state(connection.socket) == SOUP_WEBSOCKET_STATE_OPEN)
    soup_websocket_connection_send_text(connection.socket, text.c_str());
}

void Hub::send(Connection& connection, const Json& frame) {
  write(connection, frame.dump());
  if (connection.user_id) record_sent(connection.user_id, frame);
}

void Hub::send_to_user(int64_t user_id, const Json& frame) {
  auto it = by_user_.find(user_id);
  if (it == by_user_.end()) return;
  std::string text = frame.dump();
  for (uint64_t id : it->second) write(*connections_.at(id), text);
  record_sent(user_id, frame);
}

void Hub::send_to_users(const std::set<int64_t>& user_ids, const Json& frame) {
  for (int64_t user_id : user_ids) send_to_user(user_id, frame);
}

void Hub::close_user(int64_t user_id, int code, const std::string& reason) {
  auto it = by_user_.find(user_id);
  if (it == by_user_.end()) return;
  // Closing emits "closed" later, from the main loop, so the set is not changed under us.
  for (uint64_t id : std::set<uint64_t>(it->second))
    if (Connection* connection = find(id))
      soup_websocket_connection_close(connection->socket, static_cast<gushort>(code), reason.c_str());
}

void Hub::close_all(int code, const std::string& reason) {
  std::vector<uint64_t> ids;
  for (auto& [id, connection] : connections_) ids.push_back(id);
  for (uint64_t id : ids)
    if (Connection* connection = find(id))
      if (soup_websocket_connection_get_state(connection->socket) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(connection->socket, static_cast<gushort>(code), reason.c_str());
}

void Hub::record_sent(int64_t user_id, const Json& frame) {
  if (keep_frames_) keep(frames_[user_id].sent, frame);
}

void Hub::record_received(int64_t user_id, const Json& frame) {
  if (keep_frames_) keep(frames_[user_id].received, frame);
}

const FrameLog* Hub::frames_of(int64_t user_id) const {
  auto it = frames_.find(user_id);
  return it == frames_.end() ? nullptr : &it->second;
}

void Hub::clear_frames(int64_t user_id) { frames_.erase(user_id); }

}  // namespace olva
