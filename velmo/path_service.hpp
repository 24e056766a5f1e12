// plugin:path|resolve_directory and join.
#pragma once

#include <string>

#include "dispatcher.hpp"

namespace velmo {

// `identifier` names the application's own folders (AppData, AppConfig, ...).
Commands path_commands(std::string identifier);

}  // namespace velmo
