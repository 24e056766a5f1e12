// The built-in context: everything the shell knows about the application, compiled in.
// The generator in tools/ fills these records from config/ and the built page; the shell only reads them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

struct AppIdentity {
  std::string product_name;  // also the application name the shell reports
  std::string version_text;
  SemVer version;
  std::string identifier;  // names the application-data folder under the XDG data home
};

struct PackageInfo {
  std::string name, version, description, authors, crate_name;
};

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;  // a path inside the asset table, e.g. "index.html"
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, visible = true, focus = true;
  bool maximized = false, fullscreen = false, always_on_top = false, skip_taskbar = false;
  bool zoom_hotkeys = false;
};

struct SecurityConfig {
  std::optional<std::string> csp;  // none configured: no policy header is ever sent
  bool asset_protocol_enabled = false;
  bool inject_global_api = false;
};

struct BuildConfig {
  std::string frontend_dist;  // relative to config/
  std::string dev_url;        // development builds only; the built program never contacts it
};

struct AppConfig {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  std::vector<std::string> bundle_icons;
};

struct CspHash {
  std::string kind;    // "script"
  std::string source;  // "'sha256-<base64>'", 53 characters
};

// One embedded page file: the Brotli stream of the file as the page build produced it.
struct Asset {
  std::span<const std::uint8_t> brotli;
  std::size_t plain_size = 0;
};

struct AssetTable {
  std::map<std::string, Asset, std::less<>> files;  // key: "/" + path relative to dist/
  std::vector<CspHash> script_hashes;
  std::map<std::string, std::vector<CspHash>, std::less<>> html_hashes;  // empty
};

struct PathEntry {
  std::string path;  // glob, may begin with a base-directory variable such as "$APPDATA"
};

struct PathScope {
  std::vector<PathEntry> allow, deny;
};

enum class ExecutionContext { Local, Remote };

struct WindowGrant {
  std::vector<std::string> windows;   // glob patterns over window labels; "*" is any run
  std::vector<std::string> webviews;  // glob patterns over web-view labels
  ExecutionContext context = ExecutionContext::Local;
  std::optional<std::uint64_t> scope_id;
};

struct Permission {
  std::vector<std::string> commands_allow, commands_deny;
  std::optional<PathScope> scope;
};

struct PermissionManifest {
  std::string name;
  std::optional<std::vector<std::string>> default_set;
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, std::vector<std::string>, std::less<>> permission_sets;
};

struct GrantTable {
  std::map<std::string, std::vector<WindowGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<WindowGrant>, std::less<>> denied;
  std::map<std::uint64_t, PathScope> command_scopes;
  std::map<std::string, PathScope, std::less<>> global_scope;
  bool app_commands_under_grants = false;
  std::map<std::string, PermissionManifest, std::less<>> manifests;
};

struct Icon {
  std::span<const std::uint8_t> rgba;
  int width = 0, height = 0;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  Icon default_window_icon;
  AssetTable assets;
  GrantTable grants;
};

}  // namespace velmo
