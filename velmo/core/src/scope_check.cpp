// The path scope check behind the fs commands.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "velmo/paths.hpp"

namespace velmo {

namespace {

// Base-directory variables a scope entry may begin with.
constexpr std::pair<std::string_view, std::string_view> kVariables[] = {
    {"APPDATA", "AppData"},     {"APPCONFIG", "AppConfig"}, {"APPLOCALDATA", "AppLocalData"},
    {"APPCACHE", "AppCache"},   {"APPLOG", "AppLog"},       {"DATA", "Data"},
    {"LOCALDATA", "LocalData"}, {"CONFIG", "Config"},       {"CACHE", "Cache"},
    {"HOME", "Home"},           {"DESKTOP", "Desktop"},     {"DOCUMENT", "Document"},
    {"DOWNLOAD", "Download"},   {"PICTURE", "Picture"},     {"AUDIO", "Audio"},
    {"VIDEO", "Video"},         {"PUBLIC", "Public"},       {"TEMPLATE", "Template"},
    {"TEMP", "Temp"},           {"RUNTIME", "Runtime"},     {"FONT", "Font"},
};

// Glob over paths: "**" is any run, "*" any run without "/", every other character itself.
bool path_glob(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return path.empty();
  if (pattern.starts_with("**")) {
    for (std::size_t skip = 0; skip <= path.size(); ++skip)
      if (path_glob(pattern.substr(2), path.substr(skip))) return true;
    return false;
  }
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= path.size(); ++skip) {
      if (path_glob(pattern.substr(1), path.substr(skip))) return true;
      if (skip < path.size() && path[skip] == '/') break;
    }
    return false;
  }
  return !path.empty() && pattern.front() == path.front() && path_glob(pattern.substr(1), path.substr(1));
}

// The normalised absolute path with the symbolic links of its deepest existing ancestor resolved.
// Nothing when that ancestor cannot be resolved (a dangling link, say): what it points at is unknown.
std::optional<std::string> resolve_existing(const std::string& normalised) {
  std::string prefix = normalised, rest;
  struct stat st;
  while (prefix != "/" && lstat(prefix.c_str(), &st) != 0) {
    const auto slash = prefix.rfind('/');
    rest = prefix.substr(slash) + rest;
    prefix = slash == 0 ? "/" : prefix.substr(0, slash);
  }
  std::unique_ptr<char, decltype(&std::free)> real(realpath(prefix.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  std::string out = real.get();
  return out == "/" && !rest.empty() ? rest : out + rest;
}

// Does the entry match the path? A variable's folder is compared literally (its name may hold glob
// characters) and resolved like the path, so a folder reached through a link still matches.
bool entry_matches(const PathEntry& entry, const std::string& resolved, std::string_view identifier,
                   const Environment& env) {
  std::string_view pattern = entry.path;
  if (!pattern.starts_with('$')) return path_glob(pattern, resolved);
  std::size_t end = 1;
  while (end < pattern.size() && pattern[end] >= 'A' && pattern[end] <= 'Z') ++end;
  const auto name = pattern.substr(1, end - 1);
  for (const auto& [variable, directory] : kVariables) {
    if (variable != name) continue;
    auto folder = resolve_directory(directory, identifier, env);
    if (!folder) return false;
    auto base = resolve_existing(normalize_path(*folder));
    if (!base) return false;
    const std::string_view prefix = *base == "/" ? std::string_view() : std::string_view(*base);
    if (!resolved.starts_with(prefix)) return false;
    return path_glob(pattern.substr(end), std::string_view(resolved).substr(prefix.size()));
  }
  return false;
}

}  // namespace

ScopeResult check_scoped_path(std::string_view path, const std::vector<const PathScope*>& scopes,
                              std::string_view identifier, const Environment& env) {
  const ScopeResult refused{std::nullopt, "forbidden path: " + std::string(path)};
  if (path.find('\0') != std::string_view::npos || !path.starts_with('/')) return refused;
  auto resolved = resolve_existing(normalize_path(path));
  if (!resolved) return refused;

  bool allowed = false;
  for (const auto* scope : scopes) {
    for (const auto& entry : scope->deny)
      if (entry_matches(entry, *resolved, identifier, env)) return refused;
    for (const auto& entry : scope->allow)
      allowed = allowed || entry_matches(entry, *resolved, identifier, env);
  }
  if (!allowed) return refused;
  return {resolved, {}};
}

}  // namespace velmo
