// The document-start script of every web view: the page's entry point under Symbol.for("velmo.ipc").
#pragma once

#include <string>
#include <string_view>

namespace velmo {

// The name of the script-message handler that `invoke` posts to.
inline constexpr const char* kMessageHandler = "velmo";

std::string entry_point_script(std::string_view label);

// The one function every event reaches a page through, its arguments `handler` (a number) and
// `envelope` (the JSON text of {event, payload, id}). The body never changes, so the engine compiles
// it once; a script text made per event was compiled and kept for each, a few MiB per 1,000 events.
// A page whose entry point is not there yet (no document, or one still loading) drops the event.
inline constexpr std::string_view kDispatchBody =
    "const ipc = window[Symbol.for(\"velmo.ipc\")]; if (ipc) ipc.dispatch(handler, JSON.parse(envelope));";

}  // namespace velmo
