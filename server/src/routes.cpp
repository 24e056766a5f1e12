#include "routes.h"

namespace olva {

void add_routes(Router& router, bool test_hooks) {
  add_auth_routes(router);
  add_profile_routes(router);
  add_buddy_routes(router);
  add_message_routes(router);
  add_attachment_routes(router);
  add_avatar_routes(router);
  add_group_routes(router);
  add_invite_routes(router);
  if (test_hooks) add_test_hook_routes(router);
}

}  // namespace olva
