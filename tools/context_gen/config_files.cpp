#include "config_files.hpp"

#include <glib.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace olva::gen {
using nlohmann::ordered_json;

namespace {

std::uint64_t parse_number(std::string_view part, std::string_view whole) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
      (part.size() > 1 && part[0] == '0'))
    throw std::runtime_error("not a semantic version: " + std::string(whole));
  return value;
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!g_ascii_isalnum(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<double> optional_number(const ordered_json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return object.at(key).get<double>();
}

velmo::WindowConfig read_window(const ordered_json& w) {
  velmo::WindowConfig window;
  window.label = w.at("label").get<std::string>();
  window.url = w.at("url").get<std::string>();
  window.title = w.value("title", window.title);
  window.width = w.value("width", window.width);
  window.height = w.value("height", window.height);
  window.min_width = optional_number(w, "minWidth");
  window.min_height = optional_number(w, "minHeight");
  window.max_width = optional_number(w, "maxWidth");
  window.max_height = optional_number(w, "maxHeight");
  for (const auto& flag : kWindowFlags) window.*flag.field = w.value(flag.json, window.*flag.field);
  return window;
}

velmo::PathScope read_scope(const ordered_json& s) {
  velmo::PathScope scope;
  for (const char* side : {"allow", "deny"}) {
    if (!s.contains(side)) continue;
    auto& list = std::string_view(side) == "allow" ? scope.allow : scope.deny;
    for (const auto& entry : s.at(side)) list.push_back({entry.at("path").get<std::string>()});
  }
  return scope;
}

// Window label patterns are globs where only '*' is special; an empty pattern is a mistake.
void check_patterns(const std::vector<std::string>& patterns, const std::string& grant) {
  for (const auto& p : patterns)
    if (p.empty()) throw std::runtime_error("empty label pattern in grant " + grant);
}

}  // namespace

const std::array<WindowFlag, 13> kWindowFlags = {{
    {"create", "create", &velmo::WindowConfig::create},
    {"resizable", "resizable", &velmo::WindowConfig::resizable},
    {"maximizable", "maximizable", &velmo::WindowConfig::maximizable},
    {"minimizable", "minimizable", &velmo::WindowConfig::minimizable},
    {"closable", "closable", &velmo::WindowConfig::closable},
    {"decorations", "decorations", &velmo::WindowConfig::decorations},
    {"visible", "visible", &velmo::WindowConfig::visible},
    {"focus", "focus", &velmo::WindowConfig::focus},
    {"maximized", "maximized", &velmo::WindowConfig::maximized},
    {"fullscreen", "fullscreen", &velmo::WindowConfig::fullscreen},
    {"alwaysOnTop", "always_on_top", &velmo::WindowConfig::always_on_top},
    {"skipTaskbar", "skip_taskbar", &velmo::WindowConfig::skip_taskbar},
    {"zoomHotkeys", "zoom_hotkeys", &velmo::WindowConfig::zoom_hotkeys},
}};

ordered_json read_json(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    return ordered_json::parse(text);
  } catch (const std::exception& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

velmo::SemVer parse_semver(std::string_view text) {
  velmo::SemVer v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build)) throw std::runtime_error("not a semantic version: " + std::string(text));
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre)) throw std::runtime_error("not a semantic version: " + std::string(text));
    core = core.substr(0, dash);
  }
  auto first = core.find('.');
  auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos)
    throw std::runtime_error("not a semantic version: " + std::string(text));
  v.major = parse_number(core.substr(0, first), text);
  v.minor = parse_number(core.substr(first + 1, second - first - 1), text);
  v.patch = parse_number(core.substr(second + 1), text);
  return v;
}

AppFile read_app_config(const ordered_json& app) {
  AppFile out;
  auto& config = out.config;
  const auto& identity = app.at("identity");
  config.identity.product_name = identity.at("productName").get<std::string>();
  config.identity.version_text = identity.at("version").get<std::string>();
  config.identity.version = parse_semver(config.identity.version_text);
  config.identity.identifier = identity.at("identifier").get<std::string>();

  const auto& package = app.at("package");
  out.package = {package.at("name").get<std::string>(), config.identity.version_text,
                 package.at("description").get<std::string>(), package.at("authors").get<std::string>(),
                 package.at("crateName").get<std::string>()};

  for (const auto& w : app.at("windows")) config.windows.push_back(read_window(w));

  const auto& security = app.at("security");
  if (!security.at("csp").is_null()) config.security.csp = security.at("csp").get<std::string>();
  config.security.asset_protocol_enabled = security.at("assetProtocol").at("enabled").get<bool>();
  config.security.inject_global_api = security.at("injectGlobalApi").get<bool>();

  const auto& build = app.at("build");
  config.build.frontend_dist = build.at("frontendDist").get<std::string>();
  config.build.dev_url = build.at("devUrl").get<std::string>();
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) dev = g_uri_parse(config.build.dev_url.c_str(), G_URI_FLAGS_NONE, &error);
  if (!dev) throw std::runtime_error("development server address: " + std::string(error->message));

  for (const auto& icon : app.at("bundle").at("icons"))
    config.bundle_icons.push_back(icon.get<std::string>());
  out.default_window_icon = app.at("defaultWindowIcon").get<std::string>();
  return out;
}

velmo::GrantTable read_grants(const ordered_json& doc) {
  velmo::GrantTable table;
  std::map<std::string, velmo::WindowGrant> kinds;
  for (const auto& [name, g] : doc.at("grants").items()) {
    velmo::WindowGrant grant;
    grant.windows = g.at("windows").get<std::vector<std::string>>();
    grant.webviews = g.at("webviews").get<std::vector<std::string>>();
    check_patterns(grant.windows, name);
    check_patterns(grant.webviews, name);
    const auto context = g.at("context").get<std::string>();
    if (context != "local" && context != "remote") throw std::runtime_error("unknown context: " + context);
    grant.context = context == "local" ? velmo::ExecutionContext::Local : velmo::ExecutionContext::Remote;
    kinds.emplace(name, std::move(grant));
  }
  for (const auto& [id, s] : doc.at("scopes").items())
    table.command_scopes.emplace(std::stoull(id), read_scope(s));

  auto read_commands = [&](const ordered_json& commands, decltype(table.allowed)& into) {
    for (const auto& [key, entries] : commands.items()) {
      std::vector<velmo::WindowGrant> list;
      for (const auto& entry : entries) {
        const auto name = entry.at("grant").get<std::string>();
        if (!kinds.contains(name)) throw std::runtime_error("unknown grant " + name + " for " + key);
        velmo::WindowGrant grant = kinds.at(name);
        if (entry.contains("scope")) {
          grant.scope_id = entry.at("scope").get<std::uint64_t>();
          if (!table.command_scopes.contains(*grant.scope_id))
            throw std::runtime_error("unknown scope for " + key);
        }
        list.push_back(std::move(grant));
      }
      if (list.empty()) throw std::runtime_error("no grant for " + key);
      into.emplace(key, std::move(list));
    }
  };
  read_commands(doc.at("allowed"), table.allowed);
  read_commands(doc.at("denied"), table.denied);
  for (const auto& [service, s] : doc.at("globalScope").items())
    table.global_scope.emplace(service, read_scope(s));
  table.app_commands_under_grants = doc.at("appCommandsUnderGrants").get<bool>();
  return table;
}

}  // namespace olva::gen
