#include "group_frames.h"

namespace olva {

void create_group_session(App&, Connection&, const Json&) {}
void join_group_session(App&, Connection&, const Json&) {}
void leave_group_session_frame(App&, Connection&, const Json&) {}
void rename_group_session(App&, Connection&, const Json&) {}
void send_group_message(App&, Connection&, const Json&) {}
void group_member_went_offline(App&, int64_t) {}

}  // namespace olva
