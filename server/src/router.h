#pragma once
// The handler table: method and path pattern to handler. A pattern segment "{}" matches any one
// segment and hands it to the handler in Request::params.
#include <functional>
#include <string>
#include <vector>

#include "http.h"

namespace olva {

struct App;

enum class Auth { none, bearer };

using Handler = std::function<Response(App&, Request&)>;

struct Route {
  std::string method;
  std::string pattern;
  Auth auth;
  size_t body_limit;
  Handler handler;
};

inline constexpr size_t kJsonBodyLimit = 64 * 1024;

class Router {
 public:
  void add(Route route);

  struct Match {
    const Route* route = nullptr;
    bool path_known = false;  // some route has this path, under another method
    std::vector<std::string> params;
  };
  Match match(const std::string& method, const std::string& path) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace olva
