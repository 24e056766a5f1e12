// plugin:event|listen, unlisten, emit, emit_to.
#pragma once

#include <functional>
#include <vector>

#include "dispatcher.hpp"
#include "event_bus.hpp"

namespace velmo {

using Deliver = std::function<void(std::vector<Delivery>)>;

Commands event_commands(EventBus& bus, Deliver deliver);

}  // namespace velmo
