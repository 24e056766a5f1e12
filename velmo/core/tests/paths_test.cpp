#include "velmo/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.hpp"

namespace velmo {
namespace {

constexpr std::string_view kId = "local.olva";

Environment env(std::map<std::string, std::string, std::less<>> vars) { return Environment{std::move(vars)}; }

TEST(ResolveDirectory, FollowsTheBaseDirectoryRules) {
  const auto xdg = env({{"HOME", "/home/ann"},
                        {"XDG_DATA_HOME", "/data/"},
                        {"XDG_CONFIG_HOME", "/cfg"},
                        {"XDG_CACHE_HOME", "/cache"},
                        {"XDG_RUNTIME_DIR", "/run/user/1000"},
                        {"TMPDIR", "/var/tmp"}});
  const auto plain = env({{"HOME", "/home/ann"}});
  // A relative XDG value is ignored, as the rules say.
  const auto relative = env({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}});
  const struct {
    const Environment& env;
    const char* name;
    std::optional<std::string> path;
  } cases[] = {
      {xdg, "AppData", "/data/local.olva"},
      {plain, "AppData", "/home/ann/.local/share/local.olva"},
      {relative, "AppData", "/home/ann/.local/share/local.olva"},
      {xdg, "AppLocalData", "/data/local.olva"},
      {xdg, "AppConfig", "/cfg/local.olva"},
      {relative, "AppConfig", "/home/ann/.config/local.olva"},
      {plain, "AppCache", "/home/ann/.cache/local.olva"},
      {xdg, "AppLog", "/data/local.olva/logs"},
      {xdg, "Data", "/data"},
      {plain, "LocalData", "/home/ann/.local/share"},
      {xdg, "Config", "/cfg"},
      {xdg, "Cache", "/cache"},
      {plain, "Home", "/home/ann"},
      {plain, "Font", "/home/ann/.local/share/fonts"},
      {xdg, "Temp", "/var/tmp"},
      {plain, "Temp", "/tmp"},
      {xdg, "Runtime", "/run/user/1000"},
      {plain, "Runtime", std::nullopt},
      {plain, "Desktop", "/home/ann/Desktop"},
      {plain, "Download", std::nullopt},
      {plain, "Nonsense", std::nullopt},
      {env({}), "AppData", std::nullopt},
      {env({{"HOME", "relative/home"}}), "Home", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_directory(c.name, kId, c.env), c.path) << c.name;
}

TEST(ResolveDirectory, UserDirectoriesComeFromTheEnvironmentOrUserDirsFile) {
  testing::TempFolder home;
  std::filesystem::create_directories(home / ".config");
  std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                    "XDG_MUSIC_DIR=\"/srv/music\"\n"
                                                    "XDG_DESKTOP_DIR=\"$HOME/Skrivebord\"\n";
  const auto e = env({{"HOME", home.path()}, {"XDG_PICTURES_DIR", "/pictures"}});
  EXPECT_EQ(resolve_directory("Download", kId, e), home / "Downloads");
  EXPECT_EQ(resolve_directory("Audio", kId, e), "/srv/music");
  EXPECT_EQ(resolve_directory("Desktop", kId, e), home / "Skrivebord");
  EXPECT_EQ(resolve_directory("Picture", kId, e), "/pictures");
  EXPECT_EQ(resolve_directory("Video", kId, e), std::nullopt);
}

TEST(ResolveDirectory, CurrentEnvironmentIsRead) {
  const auto e = Environment::current();
  ASSERT_TRUE(e.vars.contains("PATH"));
  EXPECT_EQ(e.vars.at("PATH"), std::getenv("PATH"));
}

TEST(JoinPaths, JoinsAndNormalises) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/data/local.olva", "OLVA", "settings.json"}, "/data/local.olva/OLVA/settings.json"},
      {{"/data/local.olva/", "/OLVA/"}, "/data/local.olva/OLVA"},
      {{"/a//b", "./c", ""}, "/a/b/c"},
      {{"/a/b", "../c"}, "/a/c"},
      {{"/a", "../../.."}, "/"},
      {{"a", "../../b"}, "../b"},
      {{"a", ".."}, "."},
      {{}, "."},
  };
  for (const auto& [parts, joined] : cases) EXPECT_EQ(join_paths(parts), joined);
}

}  // namespace
}  // namespace velmo
