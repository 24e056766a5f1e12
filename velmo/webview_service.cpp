#include "webview_service.hpp"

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
  WindowConfig config;
  const auto text = [&](const char* name, std::string& out) {
    const auto it = options->find(name);
    if (it == options->end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  const auto number = [&](const char* name, auto& out) {
    const auto it = options->find(name);
    if (it == options->end() || it->is_null()) return true;
    if (!it->is_number()) return false;
    out = it->get<double>();
    return true;
  };
  const auto it = options->find("resizable");
  const bool resizable_ok = it == options->end() || it->is_null() || it->is_boolean();
  if (resizable_ok && it != options->end() && it->is_boolean()) config.resizable = it->get<bool>();
  config.url = "index.html";
  const bool ok = options->contains("label") && text("label", config.label) && text("url", config.url) &&
                  text("title", config.title) && number("width", config.width) &&
                  number("height", config.height) && number("minWidth", config.min_width) &&
                  number("minHeight", config.min_height) && resizable_ok;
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
