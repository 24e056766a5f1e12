// plugin:window|...: control and queries of the windows, answered from GTK.
#pragma once

#include "dispatcher.hpp"

namespace velmo {

class Shell;

Commands window_commands(Shell& shell);

}  // namespace velmo
