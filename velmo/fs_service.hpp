// plugin:fs|exists, read_text_file, read_file, write_text_file, write_file, mkdir, open, write.
// Every path is held to the scopes of the grants that allowed the call.
#pragma once

#include <string>

#include "dispatcher.hpp"
#include "fs_handles.hpp"

namespace velmo {

// `identifier` is what "$APPDATA" in a scope stands for (under the XDG data home).
Commands fs_commands(std::string identifier, FsHandles& handles);

}  // namespace velmo
