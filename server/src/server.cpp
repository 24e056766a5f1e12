#include "server.h"

#include <stdexcept>

#include "http_glue.h"
#include "socket_glue.h"

namespace olva {

Server::Server(const Options& options) : app_(std::make_unique<App>(options)) {
  soup_ = soup_server_new("server-header", "olva-server", nullptr);
  attach_socket(soup_, *app_);
  attach_http(soup_, *app_);
  idle_ = std::make_unique<IdleConnections>(soup_);
}

Server::~Server() {
  idle_.reset();
  app_->hub.close_all(1001, "server stopping");
  soup_server_disconnect(soup_);
  g_object_unref(soup_);
}

std::string Server::listen() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GInetAddress) address = g_inet_address_new_from_string(app_->options.host.c_str());
  if (!address) throw std::runtime_error("cannot listen on " + app_->options.host + ": not an IP address");
  g_autoptr(GSocketAddress) socket_address =
      g_inet_socket_address_new(address, static_cast<guint16>(app_->options.port));
  // Our own socket, for a listen queue deep enough that many clients may connect at once
  // (the default of 10 drops connections under a burst).
  g_autoptr(GSocket) socket = g_socket_new(g_inet_address_get_family(address), G_SOCKET_TYPE_STREAM,
                                           G_SOCKET_PROTOCOL_TCP, &error);
  if (socket) g_socket_set_listen_backlog(socket, 1024);
  if (!socket || !g_socket_bind(socket, socket_address, TRUE, &error) || !g_socket_listen(socket, &error) ||
      !soup_server_listen_socket(soup_, socket, static_cast<SoupServerListenOptions>(0), &error))
    throw std::runtime_error(std::string("cannot listen on ") + app_->options.host + ":" +
                             std::to_string(app_->options.port) + ": " + error->message);
  GSList* uris = soup_server_get_uris(soup_);
  std::string base;
  if (uris) {
    g_autofree char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    base = text;
    if (!base.empty() && base.back() == '/') base.pop_back();
  }
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return base;
}

}  // namespace olva
