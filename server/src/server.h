#pragma once
// The server: the app state behind a SoupServer that serves REST and the socket at "/ws".
// It runs on the thread-default main context of the thread that made it.
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "app.h"
#include "idle_connections.h"
#include "options.h"

namespace olva {

class Server {
 public:
  // Throws std::runtime_error with a sentence for the operator.
  explicit Server(const Options& options);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // Starts listening and returns the base address, such as "http://127.0.0.1:3001".
  std::string listen();
  App& app() { return *app_; }

 private:
  std::unique_ptr<App> app_;
  SoupServer* soup_ = nullptr;
  std::unique_ptr<IdleConnections> idle_;
};

}  // namespace olva
