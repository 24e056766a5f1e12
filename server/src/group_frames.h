#pragma once
// The group session frames. Membership decides delivery: every group frame goes to all live
// connections of every current member.
#include <cstdint>

#include "json.h"

namespace olva {

struct App;
struct Connection;

void create_group_session(App& app, Connection& connection, const Json& data);
void join_group_session(App& app, Connection& connection, const Json& data);
void leave_group_session_frame(App& app, Connection& connection, const Json& data);
void rename_group_session(App& app, Connection& connection, const Json& data);
void send_group_message(App& app, Connection& connection, const Json& data);
// The user's last connection closed: the other members hear "disconnected".
void group_member_went_offline(App& app, int64_t user_id);

}  // namespace olva
