#include "web_context.hpp"

#include "scheme.hpp"
#include "shell.hpp"
#include "velmo/paths.hpp"

namespace velmo {

// WebKit keeps its data beside the page's own folder under the application-data folder, never in it.
constexpr const char* kWebKitFolder = "/webkitgtk";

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
  auto context =
      GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  register_page_scheme(context.get(), shell);
  return context;
}

}  // namespace velmo
