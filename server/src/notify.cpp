#include "notify.h"

#include "app.h"

namespace olva {

void notify_lists_changed(App& app, const std::vector<int64_t>& user_ids) {
  for (int64_t user_id : user_ids) app.hub.send_to_user(user_id, frame("BUDDY_ADDED"));
}

}  // namespace olva
