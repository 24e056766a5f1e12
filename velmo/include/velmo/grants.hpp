// Which window may call which shell command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/context.hpp"

namespace velmo {

// Whole-string glob match where '*' stands for any run of characters, the empty run included.
bool glob_match(std::string_view pattern, std::string_view text);

// The matching grants of a "plugin:" command in table order, or nullopt when the call is refused.
// Callers refuse with acl_refusal(key). An application command (no "plugin:" prefix) is not under
// the grants unless the table says so: it gets an empty list, from any caller.
std::optional<std::vector<const WindowGrant*>> resolveGrant(const GrantTable& table, std::string_view key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label, bool is_local);

// "Command <key> not allowed by ACL": the text a refused call's promise is rejected with.
std::string acl_refusal(std::string_view key);

// The path scopes that a call runs with: those of the kept grants (in order) and the service's global one.
std::vector<const PathScope*> scopes_for(const GrantTable& table, std::string_view key,
                                         const std::vector<const WindowGrant*>& grants);

}  // namespace velmo
