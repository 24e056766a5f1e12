#pragma once
// Everything a handler needs: the options, the database, the token signer, the live connections,
// presence and the stock pictures. One per server.
#include <cstdint>
#include <string>

#include "db.h"
#include "hub.h"
#include "options.h"
#include "presence.h"
#include "router.h"
#include "stock_avatars.h"
#include "token.h"

namespace olva {

// The wall clock's current second, the time every stored row carries.
int64_t unix_now();

struct App {
  explicit App(const Options& options);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  int64_t now() const { return unix_now(); }

  Options options;
  std::string data_dir;
  Db db;
  TokenSigner signer;
  Hub hub;
  PresenceBook presence;
  StockAvatars avatars;
  Router router;
};

}  // namespace olva
