#include "idle_connections.h"

namespace olva {

IdleConnections::IdleConnections(SoupServer* server) : server_(server) {
  g_signal_connect(server_, "request-started", G_CALLBACK(request_started), this);
  g_signal_connect(server_, "request-finished", G_CALLBACK(request_finished), this);
}

IdleConnections::~IdleConnections() {
  g_signal_handlers_disconnect_by_data(server_, this);
  while (!watched_.empty()) forget(watched_.begin()->first);
}

void IdleConnections::forget(GSocket* socket) {
  auto it = watched_.find(socket);
  if (it == watched_.end()) return;
  g_source_destroy(it->second);
  g_source_unref(it->second);
  watched_.erase(it);
  g_object_unref(socket);
}

void IdleConnections::request_started(SoupServer*, SoupServerMessage* msg, gpointer self) {
  if (GSocket* socket = soup_server_message_get_socket(msg)) static_cast<IdleConnections*>(self)->forget(socket);
}

void IdleConnections::request_finished(SoupServer*, SoupServerMessage* msg, gpointer data) {
  auto* self = static_cast<IdleConnections*>(data);
  GSocket* socket = soup_server_message_get_socket(msg);
  // An upgraded socket belongs to its WebSocket connection now, which watches it itself.
  if (!socket || soup_server_message_get_status(msg) == SOUP_STATUS_SWITCHING_PROTOCOLS || self->watched_.count(socket))
    return;
  GSource* source = g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  g_source_set_callback(source, G_SOURCE_FUNC(+[](GSocket* s, GIOCondition c, gpointer d) { return readable(s, c, d); }),
                        self, nullptr);
  g_source_attach(source, g_main_context_get_thread_default());
  self->watched_.emplace(G_SOCKET(g_object_ref(socket)), source);
}

gboolean IdleConnections::readable(GSocket* socket, GIOCondition, gpointer data) {
  auto* self = static_cast<IdleConnections*>(data);
  char byte = 0;
  GInputVector vector{&byte, 1};
  gint flags = G_SOCKET_MSG_PEEK;
  g_autoptr(GError) error = nullptr;
  gssize got = g_socket_receive_message(socket, nullptr, &vector, 1, nullptr, nullptr, &flags, nullptr, &error);
  if (got < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return G_SOURCE_CONTINUE;
  // A next request (got > 0) is libsoup's to read; an end of file or an error means the peer is gone.
  if (got <= 0) g_socket_close(socket, nullptr);
  self->forget(socket);  // destroys this source: its callback's return value no longer matters
  return G_SOURCE_REMOVE;
}

}  // namespace olva
