#include "socket_glue.h"

#include "app.h"
#include "socket_frames.h"

namespace olva {
namespace {

constexpr guint kHelloWaitSeconds = 10;
constexpr guint64 kFrameLimit = 256 * 1024;

App& app_of(Connection& connection) { return *static_cast<App*>(connection.owner); }

void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
  auto& connection = *static_cast<Connection*>(data);
  if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
  gsize size = 0;
  auto text = static_cast<const char*>(g_bytes_get_data(message, &size));
  handle_frame(app_of(connection), connection, std::string(text ? text : "", size));
}

void on_closed(SoupWebsocketConnection*, gpointer data) {
  auto& connection = *static_cast<Connection*>(data);
  App& app = app_of(connection);
  if (int64_t user_id = app.hub.remove(connection.id)) handle_departure(app, user_id);
}

// Never 1008 or words that would send the client to the sign-in dialog.
gboolean hello_timed_out(gpointer data) {
  auto& connection = *static_cast<Connection*>(data);
  connection.hello_timer = 0;
  soup_websocket_connection_close(connection.socket, 4000, "hello timeout");
  return G_SOURCE_REMOVE;
}

void on_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* socket, gpointer data) {
  App& app = *static_cast<App*>(data);
  Connection& connection = app.hub.add(socket);
  connection.owner = &app;
  soup_websocket_connection_set_max_incoming_payload_size(socket, kFrameLimit);
  g_signal_connect(socket, "message", G_CALLBACK(on_message), &connection);
  g_signal_connect(socket, "closed", G_CALLBACK(on_closed), &connection);
  connection.hello_timer = g_timeout_add_seconds(kHelloWaitSeconds, hello_timed_out, &connection);
}

}  // namespace

void attach_socket(SoupServer* server, App& app) {
  soup_server_add_websocket_handler(server, "/ws", nullptr, nullptr, on_socket, &app, nullptr);
}

}  // namespace olva
