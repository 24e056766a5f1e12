#pragma once
// What the server does with each frame a client sends.
#include <string>

namespace olva {

struct App;
struct Connection;

void handle_frame(App& app, Connection& connection, const std::string& text);
// The connection's user is gone from it (a close or GOODBYE): the user may now be offline.
void handle_departure(App& app, int64_t user_id);

}  // namespace olva
