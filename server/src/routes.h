#pragma once
// Each file of routes adds its rows to the handler table.
#include "router.h"

namespace olva {

void add_routes(Router& router, bool test_hooks);

void add_auth_routes(Router& router);
void add_profile_routes(Router& router);
void add_buddy_routes(Router& router);
void add_message_routes(Router& router);
void add_attachment_routes(Router& router);
void add_avatar_routes(Router& router);
void add_group_routes(Router& router);
void add_invite_routes(Router& router);
void add_test_hook_routes(Router& router);

}  // namespace olva
