// The one web context of all windows: persistent website data (local storage shared by every window
// and kept across restarts) and the page's custom scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "gobject_ref.hpp"

namespace velmo {

class Shell;

// Null with `error` set when the data folders cannot be found.
GRef<WebKitWebContext> make_web_context(Shell& shell, std::string& error);

}  // namespace velmo
