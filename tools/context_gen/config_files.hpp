// Reading config/: the application's identity, windows, security and build settings, and its grants.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <velmo/context.hpp>

namespace olva::gen {

// The window's on/off settings: their key in app.json and their member in the record.
struct WindowFlag {
  const char* json;
  const char* member;
  bool velmo::WindowConfig::*field;
};
extern const std::array<WindowFlag, 13> kWindowFlags;

struct AppFile {
  velmo::AppConfig config;
  velmo::PackageInfo package;
  std::string default_window_icon;  // relative to the folder that holds config/
};

nlohmann::ordered_json read_json(const std::filesystem::path& path);

AppFile read_app_config(const nlohmann::ordered_json& app);
// The grant table without manifests (those come from read_manifests).
velmo::GrantTable read_grants(const nlohmann::ordered_json& grants);

// MAJOR.MINOR.PATCH[-pre][+build]; throws on anything else.
velmo::SemVer parse_semver(std::string_view text);

}  // namespace olva::gen
