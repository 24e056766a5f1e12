#pragma once
#include <libsoup/soup.h>

namespace olva {

struct App;

// Serves the socket at "/ws": any origin, no subprotocol; authentication is the first frame.
void attach_socket(SoupServer* server, App& app);

}  // namespace olva
