#include "path_service.hpp"

#include <algorithm>

#include "velmo/paths.hpp"

namespace velmo {

Commands path_commands(std::string identifier) {
  Commands commands;
  commands["resolve_directory"] = [identifier](const CommandCall& call) {
    std::string error;
    const std::string* name = call.text_arg("directory", error);
    if (!name) return Outcome::failure(error);
    const auto dir = resolve_directory(*name, identifier, Environment::current());
    if (!dir) return Outcome::failure("cannot resolve directory: " + *name);
    return Outcome::success(*dir);
  };
  commands["join"] = [](const CommandCall& call) {
    const Json* paths = call.arg("paths");
    std::vector<std::string> parts;
    const bool all_text = paths && paths->is_array() &&
                          std::ranges::all_of(*paths, [](const Json& p) { return p.is_string(); });
    if (!all_text) return Outcome::failure(call.bad_arg("paths", "an array of strings"));
    for (const Json& p : *paths) parts.push_back(p.get<std::string>());
    return Outcome::success(join_paths(parts));
  };
  return commands;
}

}  // namespace velmo
