#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "built_page.hpp"
#include "temp_folder.hpp"
#include "velmo/grants.hpp"
#include "velmo/paths.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// A data home with the application's folder, a folder outside it and links between them, checked
// against the scopes the main window's file reads really run with.
class ScopeCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "data/local.olva/OLVA");
    fs::create_directories(tmp_ / "outside");
    fs::create_directories(tmp_ / "data/local.olvaX");
    std::ofstream(tmp_ / "outside/secret.txt") << "secret";
    fs::create_directory_symlink(tmp_ / "outside", app("OLVA/out"));
    fs::create_directory_symlink(app("OLVA"), app("inner"));
    fs::create_symlink(tmp_ / "outside/missing.txt", app("OLVA/dangling"));
    const auto& t = testing::built_context().grants;
    auto grants = resolveGrant(t, "plugin:fs|read_text_file", "main", "main", true);
    ASSERT_TRUE(grants);
    scopes_ = scopes_for(t, "plugin:fs|read_text_file", *grants);
  }
  std::string app(const std::string& rest = "") const {
    return tmp_ / ("data/local.olva" + (rest.empty() ? "" : "/" + rest));
  }
  ScopeResult check(std::string_view path, const std::string& data_home = "") const {
    Environment env{
        {{"HOME", tmp_ / "home"}, {"XDG_DATA_HOME", data_home.empty() ? tmp_ / "data" : data_home}}};
    return check_scoped_path(path, scopes_, "local.olva", env);
  }

  testing::TempFolder tmp_;
  std::vector<const PathScope*> scopes_;
};

TEST_F(ScopeCheck, AllowsWhatLiesInsideTheApplicationFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {app("OLVA/settings.json"), app("OLVA/settings.json")},
      {app("OLVA/history/7/2024-01-01.json"), app("OLVA/history/7/2024-01-01.json")},
      {app("OLVA"), app("OLVA")},
      {app("OLVA/../OLVA/./x.json"), app("OLVA/x.json")},
      {app("OLVA//x.json"), app("OLVA/x.json")},
      {app("inner/x.json"), app("OLVA/x.json")},  // a link that stays inside is followed
  };
  for (const auto& [path, resolved] : cases) {
    auto result = check(path);
    EXPECT_EQ(result.path, resolved) << path;
    EXPECT_EQ(result.error, "") << path;
  }
}

TEST_F(ScopeCheck, RefusesEverythingElseNamingThePathAsGiven) {
  const std::string cases[] = {
      app(),  // the folder itself is not inside it
      app() + "/",
      app("OLVA/../../x"),  // climbs out
      app("OLVA/../../outside/secret.txt"),
      app("OLVA/out/secret.txt"),  // a link inside that points out
      app("OLVA/out/new.txt"),
      app("OLVA/dangling"),         // where it would lead is unknown
      tmp_ / "data/local.olvaX/x",  // a sibling that shares the prefix
      tmp_ / "outside/secret.txt",
      "/home/other/.local/share/local.olva/OLVA/settings.json",  // another user's folder
      "OLVA/settings.json",                                      // relative
      "",
      app("OLVA/a") + std::string("\0b", 2),  // NUL byte
  };
  for (const auto& path : cases) {
    auto result = check(path);
    EXPECT_FALSE(result.path) << path;
    EXPECT_EQ(result.error, "forbidden path: " + path);
  }
}

TEST_F(ScopeCheck, FreshInstallBeforeTheFolderExists) {
  fs::remove_all(app());
  EXPECT_EQ(check(app("OLVA/settings.json")).path, app("OLVA/settings.json"));
  EXPECT_FALSE(check(app()).path);
}

TEST_F(ScopeCheck, DataHomeReachedThroughALink) {
  fs::create_directory_symlink(tmp_ / "data", tmp_ / "linked-data");
  const std::string via_link = tmp_ / "linked-data/local.olva/OLVA/settings.json";
  EXPECT_EQ(check(via_link, tmp_ / "linked-data").path, app("OLVA/settings.json"));
  EXPECT_EQ(check(app("OLVA/settings.json"), tmp_ / "linked-data").path, app("OLVA/settings.json"));
}

TEST(ScopeEntries, DenyWinsAndUnknownVariablesMatchNothing) {
  testing::TempFolder tmp;
  PathScope scope;
  scope.allow = {{"$APPDATA/**"}, {"$NOSUCH/**"}, {tmp / "plain/*"}};
  scope.deny = {{"$APPDATA/private/**"}};
  Environment env{{{"HOME", tmp.path()}, {"XDG_DATA_HOME", tmp.path()}}};
  auto check = [&](const std::string& p) {
    return check_scoped_path(p, {&scope}, "id", env).path.has_value();
  };
  EXPECT_TRUE(check(tmp / "id/public/a"));
  EXPECT_FALSE(check(tmp / "id/private/a"));
  EXPECT_TRUE(check(tmp / "plain/a"));
  EXPECT_FALSE(check(tmp / "plain/a/b"));                             // '*' stays within one folder
  EXPECT_FALSE(check_scoped_path(tmp / "id/a", {}, "id", env).path);  // no scope, no access
}

}  // namespace
}  // namespace velmo
