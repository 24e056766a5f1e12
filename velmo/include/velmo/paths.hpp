// Base directories as the desktop's rules give them, and the path scope check.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/context.hpp"

namespace velmo {

// Reads the environment once per call; tests pass their own.
struct Environment {
  std::map<std::string, std::string, std::less<>> vars;  // HOME, XDG_DATA_HOME, ...
  static Environment current();
};

// "AppData", "Home", "Data", ... (velmo/PROTOCOL.md lists them). nullopt for an unknown name
// or a folder the desktop does not define.
std::optional<std::string> resolve_directory(std::string_view name, std::string_view identifier,
                                             const Environment& env);

// Lexical normalisation: "." and ".." resolved ("/.." is "/"), repeated and trailing "/" dropped;
// the empty path is ".".
std::string normalize_path(std::string_view path);

// Joins with "/" and normalises lexically. A later absolute part does not start over:
// join_paths({"/a", "/b"}) is "/a/b".
std::string join_paths(const std::vector<std::string>& parts);

// Checks a path against scopes whose entries may begin with "$APPDATA" (and the other variables).
// Returns the normalised absolute path to use, or the refusal text "forbidden path: <path as given>".
// Refuses NUL bytes and relative paths; resolves symbolic links of the deepest existing ancestor
// before matching; a path matches when some allow entry matches and no deny entry does.
struct ScopeResult {
  std::optional<std::string> path;  // set when allowed
  std::string error;                // set when refused
};
ScopeResult check_scoped_path(std::string_view path, const std::vector<const PathScope*>& scopes,
                              std::string_view identifier, const Environment& env);

}  // namespace velmo
