#pragma once
#include <libsoup/soup.h>

namespace olva {

struct App;

// Routes every HTTP request on `server` through the app's handler table.
void attach_http(SoupServer* server, App& app);

}  // namespace olva
