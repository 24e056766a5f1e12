#pragma once
// Workaround for libsoup 3.2's server: when a client closes a persistent connection between two
// requests, the server never notices the end of file and keeps the socket (in CLOSE-WAIT, with its
// descriptor) for as long as it runs. A long-lived server would run out of descriptors. So the
// idle connections are watched here, and one whose peer has gone is closed. Drop this once the
// libsoup in use closes such connections itself.
#include <libsoup/soup.h>

#include <map>

namespace olva {

class IdleConnections {
 public:
  explicit IdleConnections(SoupServer* server);
  IdleConnections(const IdleConnections&) = delete;
  IdleConnections& operator=(const IdleConnections&) = delete;
  ~IdleConnections();

 private:
  static void request_started(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void request_finished(SoupServer*, SoupServerMessage* msg, gpointer self);
  static gboolean readable(GSocket* socket, GIOCondition condition, gpointer self);
  void forget(GSocket* socket);

  SoupServer* server_;
  std::map<GSocket*, GSource*> watched_;  // each holds a reference to its socket
};

}  // namespace olva
