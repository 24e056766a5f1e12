#pragma once
// Frames that follow a committed change of lists.
#include <cstdint>
#include <vector>

namespace olva {

struct App;

// BUDDY_ADDED: "your buddy or request lists changed, reload them".
void notify_lists_changed(App& app, const std::vector<int64_t>& user_ids);

}  // namespace olva
