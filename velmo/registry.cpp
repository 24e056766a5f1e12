#include "event_service.hpp"
#include "fs_service.hpp"
#include "path_service.hpp"
#include "shell.hpp"
#include "webview_service.hpp"
#include "window_service.hpp"

namespace velmo {

ServiceRegistry build_registry(Shell& shell, bool file_access) {
  ServiceRegistry registry;
  registry.add("path", path_commands(shell.context().config.identity.identifier));
  registry.add("event", event_commands(shell.bus(), [&shell](std::vector<Delivery> d) { shell.deliver(d); }));
  registry.add("window", window_commands(shell));
  registry.add("webview", webview_commands(shell));
  // Core services the page has no commands of.
  for (const char* name : {"app", "resources", "image", "menu"}) registry.add(name);
  registry.add("channel");
  // File commands run on a thread of their own, in the order they came, so that a write and its
  // flush to disk never hold up the windows; their answers come back through the main loop.
  if (file_access)
    registry.add("fs", fs_commands(shell.context().config.identity.identifier, shell.fs_handles()),
                 std::make_shared<SerialWorker>());
  return registry;
}

}  // namespace velmo
