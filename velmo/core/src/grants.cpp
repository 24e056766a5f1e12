#include "velmo/grants.hpp"

namespace velmo {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool any_match(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& p : patterns)
    if (glob_match(p, label)) return true;
  return false;
}

bool covers(const WindowGrant& g, std::string_view window_label, std::string_view webview_label,
            bool is_local) {
  if ((g.context == ExecutionContext::Local) != is_local) return false;
  return any_match(g.webviews, webview_label) || any_match(g.windows, window_label);
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with one backtrack point: the last '*' seen and where its run ended.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::vector<const WindowGrant*>> resolveGrant(const GrantTable& table, std::string_view key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label, bool is_local) {
  // Application commands go to the application's handler unchecked unless the table says otherwise.
  if (!key.starts_with(kPluginPrefix) && !table.app_commands_under_grants)
    return std::vector<const WindowGrant*>{};

  if (auto denied = table.denied.find(key); denied != table.denied.end())
    for (const auto& g : denied->second)
      if (covers(g, window_label, webview_label, is_local)) return std::nullopt;

  auto allowed = table.allowed.find(key);
  if (allowed == table.allowed.end()) return std::nullopt;
  std::vector<const WindowGrant*> kept;
  for (const auto& g : allowed->second)
    if (covers(g, window_label, webview_label, is_local)) kept.push_back(&g);
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::string acl_refusal(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

std::vector<const PathScope*> scopes_for(const GrantTable& table, std::string_view key,
                                         const std::vector<const WindowGrant*>& grants) {
  std::vector<const PathScope*> scopes;
  for (const auto* g : grants)
    if (g->scope_id)
      if (auto it = table.command_scopes.find(*g->scope_id); it != table.command_scopes.end())
        scopes.push_back(&it->second);
  // The service is what lies between "plugin:" and "|".
  if (key.starts_with(kPluginPrefix)) {
    auto service = key.substr(kPluginPrefix.size());
    service = service.substr(0, service.find('|'));
    if (auto it = table.global_scope.find(service); it != table.global_scope.end())
      scopes.push_back(&it->second);
  }
  return scopes;
}

}  // namespace velmo
