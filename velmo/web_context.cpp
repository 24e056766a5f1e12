#include "web_context.hpp"

#include "scheme.hpp"
#include "shell.hpp"
#include "velmo/paths.hpp"

namespace velmo {

// WebKit keeps its data beside the page's own folder under the application-data folder, never in it.
constexpr const char* kWebKitFolder = "/webkitgtk";

namespace {

// The web process gives back what the engine keeps but could release (compiled code, caches, freed
// heap) once it uses a third of this limit, and urgently past half of it. Without it, memory the
// engine could have released stayed with the idle process after a day's messages. It is checked every
// 30 s: each release holds the page's thread for up to a few hundred ms, and at every 5 s the message
// path's p99 went from 32-60 ms to 81-98 ms (at 30 s: 41-52 ms; interleaved runs). Reaching the limit
// never ends the web process: it holds every window.
WebKitMemoryPressureSettings* memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 300);  // MiB
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.33);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, 30);  // seconds
  return settings;
}

}  // namespace

GRef<WebKitWebContext> make_web_context(Shell& shell, std::string& error) {
  const std::string& identifier = shell.context().config.identity.identifier;
  const Environment env = Environment::current();
  const auto data = resolve_directory("AppData", identifier, env);
  const auto cache = resolve_directory("AppCache", identifier, env);
  if (!data || !cache) {
    error = "cannot find the application-data and cache folders (HOME and the XDG folders are unset)";
    return {};
  }
  const std::string data_dir = *data + kWebKitFolder, cache_dir = *cache + kWebKitFolder;
  auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  g_autoptr(WebKitMemoryPressureSettings) pressure = memory_pressure_settings();
  auto context = GRef<WebKitWebContext>::adopt(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                      "memory-pressure-settings", pressure, nullptr)));
  register_page_scheme(context.get(), shell);
  return context;
}

}  // namespace velmo
