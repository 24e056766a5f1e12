#include <gtest/gtest.h>

#include "config_files.hpp"
#include "manifests.hpp"
#include "page_table.hpp"

namespace olva::gen {
namespace {

using nlohmann::ordered_json;

TEST(ScriptOrder, EntryThenStaticImportsThenLazyChunksThenTheRest) {
  // Shaped like a page build whose entry imports a shared chunk and loads two chunks on demand.
  const auto manifest = ordered_json::parse(R"({
    "_shared.js": {"file": "assets/shared-1.js"},
    "lazy/b.ts": {"file": "assets/b-2.js", "isDynamicEntry": true, "imports": ["_shared.js"]},
    "lazy/a.ts": {"file": "assets/a-3.js", "isDynamicEntry": true, "dynamicImports": ["lazy/b.ts"]},
    "index.html": {"file": "assets/index-4.js", "isEntry": true, "imports": ["_shared.js"],
                   "dynamicImports": ["lazy/a.ts"]},
    "assets/x.wav": {"file": "assets/x-5.wav"}
  })");
  const std::vector<std::string> scripts = {"/assets/a-3.js", "/assets/b-2.js", "/assets/index-4.js",
                                            "/assets/shared-1.js", "/assets/stray-6.js"};
  EXPECT_EQ(script_order(manifest, scripts),
            (std::vector<std::string>{"/assets/index-4.js", "/assets/shared-1.js", "/assets/a-3.js",
                                      "/assets/b-2.js", "/assets/stray-6.js"}));
}

TEST(CspHash, SourceFormOfTheDigest) {
  // printf abc | sha256sum | xxd -r -p | base64
  EXPECT_EQ(csp_sha256("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(csp_sha256("abc").size(), 53u);
}

TEST(SemVer, ParsesStrictly) {
  const auto v = parse_semver("1.20.3-rc.1+build-5");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 20u);
  EXPECT_EQ(v.patch, 3u);
  EXPECT_EQ(v.pre, "rc.1");
  EXPECT_EQ(v.build, "build-5");
  EXPECT_EQ(parse_semver("0.2.0").pre, "");
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "1..3", "1.2.3-a..b"})
    EXPECT_THROW(parse_semver(bad), std::runtime_error) << bad;
}

TEST(Manifests, ExpandsPairsScopesAndSets) {
  const auto doc = ordered_json::parse(R"({
    "log": {"commands": ["log"], "default": ["allow-log"]},
    "fs": {"commands": ["read_file"], "default": ["deny-default"],
      "extraPermissions": {"read-all": {"commands": ["read_file"]}, "deny-x": {"deny": ["$APPDATA/x/**"]}},
      "scopeDirectories": ["appdata"],
      "scopeForms": {"": ["{dir}", "{dir}/*"], "-recursive": ["{dir}", "{dir}/**"]},
      "setForms": {"read": ["read-all", "scope-{name}"]},
      "sets": {"deny-default": ["deny-x"]}}
  })");
  const auto m = expand_manifests(doc);
  const auto& fs = m.at("fs");
  EXPECT_EQ(fs.permissions.at("allow-read-file").commands_allow, std::vector<std::string>{"read_file"});
  EXPECT_EQ(fs.permissions.at("deny-read-file").commands_deny, std::vector<std::string>{"read_file"});
  EXPECT_EQ(fs.permissions.at("scope-appdata-recursive").scope->allow[1].path, "$APPDATA/**");
  EXPECT_EQ(fs.permissions.at("deny-x").scope->deny[0].path, "$APPDATA/x/**");
  EXPECT_TRUE(fs.permissions.at("scope").scope->allow.empty());
  EXPECT_EQ(fs.permission_sets.at("allow-appdata-read"),
            (std::vector<std::string>{"read-all", "scope-appdata"}));
  EXPECT_EQ(fs.permissions.size(), 7u);
  EXPECT_EQ(m.at("log").permissions.size(), 2u);

  auto broken = doc;
  broken["log"]["default"] = {"allow-nothing"};
  EXPECT_THROW(expand_manifests(broken), std::runtime_error);
}

TEST(Grants, UnknownGrantKindsAndScopesStopTheBuild) {
  auto doc = ordered_json::parse(R"({
    "grants": {"W1": {"windows": ["main"], "webviews": [], "context": "local"}},
    "allowed": {"plugin:fs|exists": [{"grant": "W1", "scope": 1}]},
    "denied": {}, "scopes": {"1": {"allow": [{"path": "$APPDATA/**"}], "deny": []}},
    "globalScope": {}, "appCommandsUnderGrants": false
  })");
  EXPECT_EQ(read_grants(doc).allowed.at("plugin:fs|exists").at(0).scope_id, 1u);
  for (const char* change : {R"([{"grant": "W9"}])", R"([{"grant": "W1", "scope": 2}])", "[]"}) {
    auto bad = doc;
    bad["allowed"]["plugin:fs|exists"] = ordered_json::parse(change);
    EXPECT_THROW(read_grants(bad), std::runtime_error) << change;
  }
}

}  // namespace
}  // namespace olva::gen
