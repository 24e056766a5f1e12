// plugin:webview|create_webview_window and get_all_webviews.
#pragma once

#include "dispatcher.hpp"

namespace velmo {

class Shell;

Commands webview_commands(Shell& shell);

}  // namespace velmo
