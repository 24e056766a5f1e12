#include "router.h"

#include <glib.h>

namespace olva {
namespace {

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> segments;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

bool match_pattern(const std::string& pattern, const std::vector<std::string>& segments,
                   std::vector<std::string>& params) {
  std::vector<std::string> parts = split_path(pattern);
  if (parts.size() != segments.size()) return false;
  std::vector<std::string> captured;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "{}") {
      g_autofree char* decoded = g_uri_unescape_string(segments[i].c_str(), nullptr);
      if (!decoded || !*decoded) return false;  // a bad escape or a NUL, or an empty segment
      captured.emplace_back(decoded);
    } else if (parts[i] != segments[i]) {
      return false;
    }
  }
  params = std::move(captured);
  return true;
}

}  // namespace

void Router::add(Route route) { routes_.push_back(std::move(route)); }

Router::Match Router::match(const std::string& method, const std::string& path) const {
  Match result;
  if (path.empty() || path[0] != '/') return result;
  std::vector<std::string> segments = split_path(path);
  for (const Route& route : routes_) {
    std::vector<std::string> params;
    if (!match_pattern(route.pattern, segments, params)) continue;
    result.path_known = true;
    if (route.method == method) {
      result.route = &route;
      result.params = std::move(params);
      return result;
    }
  }
  return result;
}

}  // namespace olva
