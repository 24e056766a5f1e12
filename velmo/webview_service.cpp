#include "webview_service.hpp"

#include <type_traits>

#include "shell.hpp"

namespace velmo {
namespace {

// Reads the page's window options; `url` is a path with query on the page's origin.
std::optional<WindowConfig> window_config(const CommandCall& call, std::string& error) {
  const Json* options = call.arg("options");
  if (!options || !options->is_object()) {
    error = call.bad_arg("options", "an object");
    return std::nullopt;
  }
  // Each option is optional except the label; a present one must have its type.
  const auto read = [&](const char* name, auto& out) {
    const auto it = options->find(name);
    if (it == options->end() || it->is_null()) return true;
    using T = std::decay_t<decltype(out)>;
    if constexpr (std::is_same_v<T, std::string>) {
      if (!it->is_string()) return false;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!it->is_boolean()) return false;
    } else if (!it->is_number()) {
      return false;
    }
    out = it->get<typename std::conditional_t<std::is_same_v<T, std::optional<double>>, double, T>>();
    return true;
  };
  WindowConfig config;
  config.url = "index.html";
  const bool ok = options->contains("label") && read("label", config.label) && read("url", config.url) &&
                  read("title", config.title) && read("width", config.width) &&
                  read("height", config.height) && read("resizable", config.resizable) &&
                  read("minWidth", config.min_width) && read("minHeight", config.min_height);
  if (!ok) {
    error = call.bad_arg("options", "{label, url, title, width, height, resizable, minWidth?, minHeight?}");
    return std::nullopt;
  }
  return config;
}

}  // namespace

Commands webview_commands(Shell& shell) {
  Commands commands;
  commands["create_webview_window"] = [&shell](const CommandCall& call) {
    std::string error;
    const auto config = window_config(call, error);
    if (config) error = shell.create_window(*config);
    return error.empty() ? Outcome::success() : Outcome::failure(error);
  };
  commands["get_all_webviews"] = [&shell](const CommandCall&) {
    Json out = Json::array();
    for (const std::string& label : shell.labels())
      out.push_back(Json{{"label", label}, {"windowLabel", label}});
    return Outcome::success(std::move(out));
  };
  return commands;
}

}  // namespace velmo
