// The document-start script of every web view: the page's entry point under Symbol.for("velmo.ipc").
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// The name of the script-message handler that `invoke` posts to.
inline constexpr const char* kMessageHandler = "velmo";

std::string entry_point_script(std::string_view label);

}  // namespace velmo
