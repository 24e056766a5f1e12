// Base directories by the XDG base-directory and user-directory rules, and lexical path joining.
#include "velmo/paths.hpp"

#include <unistd.h>

#include <fstream>

extern char** environ;

namespace velmo {

namespace {

std::optional<std::string> var(const Environment& env, std::string_view name) {
  auto it = env.vars.find(name);
  if (it == env.vars.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

// The XDG rules ignore relative values.
std::optional<std::string> absolute_var(const Environment& env, std::string_view name) {
  auto value = var(env, name);
  if (value && value->front() == '/') return value;
  return std::nullopt;
}

std::optional<std::string> home(const Environment& env) { return absolute_var(env, "HOME"); }

std::optional<std::string> base_home(const Environment& env, std::string_view variable,
                                     std::string_view fallback) {
  if (auto value = absolute_var(env, variable)) return normalize_path(*value);
  if (auto h = home(env)) return join_paths({*h, std::string(fallback)});
  return std::nullopt;
}

std::optional<std::string> data_home(const Environment& env) {
  return base_home(env, "XDG_DATA_HOME", ".local/share");
}
std::optional<std::string> config_home(const Environment& env) {
  return base_home(env, "XDG_CONFIG_HOME", ".config");
}
std::optional<std::string> cache_home(const Environment& env) {
  return base_home(env, "XDG_CACHE_HOME", ".cache");
}

// A user directory: its variable in the environment, else its line in user-dirs.dirs, whose values
// are "$HOME/..." or absolute.
std::optional<std::string> user_dir(const Environment& env, const std::string& variable) {
  if (auto value = absolute_var(env, variable)) return normalize_path(*value);
  auto h = home(env);
  auto config = config_home(env);
  if (!h || !config) return std::nullopt;
  std::ifstream in(*config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(variable + "=\"") || !line.ends_with('"')) continue;
    std::string value = line.substr(variable.size() + 2, line.size() - variable.size() - 3);
    if (value.starts_with("$HOME")) return join_paths({*h, value.substr(5)});
    if (value.starts_with('/')) return normalize_path(value);
  }
  return std::nullopt;
}

std::optional<std::string> joined(const std::optional<std::string>& base, std::string_view part) {
  if (!base) return std::nullopt;
  return join_paths({*base, std::string(part)});
}

}  // namespace

Environment Environment::current() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text = *entry;
    auto eq = text.find('=');
    if (eq != std::string_view::npos)
      env.vars.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

std::optional<std::string> resolve_directory(std::string_view name, std::string_view identifier,
                                             const Environment& env) {
  if (name == "AppData" || name == "AppLocalData") return joined(data_home(env), identifier);
  if (name == "AppConfig") return joined(config_home(env), identifier);
  if (name == "AppCache") return joined(cache_home(env), identifier);
  if (name == "AppLog") return joined(joined(data_home(env), identifier), "logs");
  if (name == "Data" || name == "LocalData") return data_home(env);
  if (name == "Config") return config_home(env);
  if (name == "Cache") return cache_home(env);
  if (name == "Font") return joined(data_home(env), "fonts");
  if (name == "Home") return home(env);
  if (name == "Temp") return normalize_path(absolute_var(env, "TMPDIR").value_or("/tmp"));
  if (name == "Runtime") return absolute_var(env, "XDG_RUNTIME_DIR");
  if (name == "Desktop") {
    if (auto dir = user_dir(env, "XDG_DESKTOP_DIR")) return dir;
    return joined(home(env), "Desktop");  // the one user directory with a default
  }
  static const std::pair<std::string_view, const char*> kUserDirs[] = {
      {"Document", "XDG_DOCUMENTS_DIR"}, {"Download", "XDG_DOWNLOAD_DIR"}, {"Picture", "XDG_PICTURES_DIR"},
      {"Audio", "XDG_MUSIC_DIR"},        {"Video", "XDG_VIDEOS_DIR"},      {"Public", "XDG_PUBLICSHARE_DIR"},
      {"Template", "XDG_TEMPLATES_DIR"},
  };
  for (const auto& [dir, variable] : kUserDirs)
    if (name == dir) return user_dir(env, variable);
  return std::nullopt;
}

std::string normalize_path(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);  // a relative path may climb; "/.." is "/"
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

}  // namespace velmo
