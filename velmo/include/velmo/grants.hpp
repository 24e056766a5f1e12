// Which window may call which shell command.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "velmo/context.hpp"

namespace velmo {

// Whole-string glob match where '*' stands for any run of characters, the empty run included.
bool glob_match(std::string_view pattern, std::string_view text);

// The matching grants of a "plugin:" command in table order, or nullopt when the call is refused.
// Callers refuse with: "Command <key> not allowed by ACL".
std::optional<std::vector<const WindowGrant*>> resolveGrant(const GrantTable& table, std::string_view key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label, bool is_local);

// The path scopes that a call runs with: those of the kept grants (in order) and the service's global one.
std::vector<const PathScope*> scopes_for(const GrantTable& table, std::string_view key,
                                         const std::vector<const WindowGrant*>& grants);

}  // namespace velmo
