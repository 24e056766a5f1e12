#include "velmo/grants.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "built_page.hpp"

namespace velmo {
namespace {

using testing::built_context;

const GrantTable& table() { return built_context().grants; }

TEST(GlobMatch, WholeLabelWithStarForAnyRun) {
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"chat-*", "chat-", true},
      {"chat-*", "chat-7", true},
      {"chat-*", "chat", false},
      {"chat-*", "xchat-7", false},
      {"*", "", true},
      {"*", "anything/at:all", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYc!", false},
      {"**", "x", true},
      {"", "", true},
      {"", "x", false},
      {"a?c", "abc", false},  // only '*' is special
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// The expected decision for every allowed key and every kind of caller, shared with the page-side double.
TEST(ResolveGrant, EveryKeyForEveryCaller) {
  const auto cases = nlohmann::json::parse(std::ifstream(VELMO_GRANT_CASES)).at("cases");
  std::set<std::string> keys;
  for (const auto& c : cases) {
    const auto key = c.at("key").get<std::string>();
    const auto window = c.at("window").get<std::string>();
    const bool local = c.at("local").get<bool>();
    keys.insert(key);
    SCOPED_TRACE(key + " from " + window + (local ? "" : " (remote page)"));
    auto grants = resolveGrant(table(), key, window, window, local);
    ASSERT_EQ(grants.has_value(), c.at("allowed").get<bool>());
    if (grants) EXPECT_FALSE(grants->empty());
  }
  // The cases cover the whole table, and the table holds nothing more.
  std::set<std::string> table_keys;
  for (const auto& [key, _] : table().allowed) table_keys.insert(key);
  EXPECT_EQ(keys, table_keys);
  EXPECT_EQ(table_keys.size(), 47u);
  EXPECT_TRUE(table().denied.empty());
  EXPECT_EQ(acl_refusal("plugin:fs|read_text_file"), "Command plugin:fs|read_text_file not allowed by ACL");
}

TEST(ResolveGrant, UnknownServiceCommandsAreRefused) {
  for (const char* key : {"plugin:fs|remove", "plugin:shell|open", "plugin:event|emit ", "plugin:event"})
    EXPECT_FALSE(resolveGrant(table(), key, "main", "main", true)) << key;
}

TEST(ResolveGrant, ApplicationCommandsAreNotUnderGrants) {
  // The prefix is case-sensitive: "Plugin:..." is an application command (the handler will not know it).
  for (const char* key : {"open_url", "Plugin:fs|read_file"})
    for (const char* window : {"main", "chat-7", "chat", "nobody"})
      for (bool local : {true, false}) {
        auto grants = resolveGrant(table(), key, window, window, local);
        ASSERT_TRUE(grants) << window;
        EXPECT_TRUE(grants->empty());
      }
}

TEST(ResolveGrant, KeptEntriesCarryTheirScopesInOrder) {
  const std::pair<const char*, std::uint64_t> scoped[] = {
      {"plugin:fs|exists", 1},     {"plugin:fs|read_text_file", 2}, {"plugin:fs|write_text_file", 3},
      {"plugin:fs|read_file", 4},  {"plugin:fs|open", 5},           {"plugin:fs|write", 5},
      {"plugin:fs|write_file", 5}, {"plugin:fs|mkdir", 6},
  };
  for (const auto& [key, id] : scoped) {
    SCOPED_TRACE(key);
    auto grants = resolveGrant(table(), key, "main", "main", true);
    ASSERT_TRUE(grants);
    ASSERT_EQ(grants->size(), 1u);
    EXPECT_EQ((*grants)[0]->scope_id, id);
    auto scopes = scopes_for(table(), key, *grants);
    ASSERT_EQ(scopes.size(), 1u);
    ASSERT_EQ(scopes[0]->allow.size(), 1u);
    EXPECT_EQ(scopes[0]->allow[0].path, "$APPDATA/**");
    EXPECT_TRUE(scopes[0]->deny.empty());
  }
  // Of a key held by both kinds of grant, the main window keeps only its own entry.
  auto emit = resolveGrant(table(), "plugin:event|emit", "main", "main", true);
  ASSERT_TRUE(emit);
  EXPECT_EQ(emit->size(), 1u);
  EXPECT_TRUE(scopes_for(table(), "plugin:event|emit", *emit).empty());
}

// The shipped table has no denials, web-view patterns or global scopes; a small one shows their rules.
TEST(ResolveGrant, DenialsWebviewPatternsAndGlobalScopes) {
  GrantTable t;
  const WindowGrant any{{"*"}, {}, ExecutionContext::Local, 1};
  t.allowed["plugin:fs|read_file"] = {any, WindowGrant{{}, {"viewer-*"}, ExecutionContext::Local, 2}};
  t.denied["plugin:fs|read_file"] = {WindowGrant{{"kiosk"}, {}, ExecutionContext::Local, std::nullopt}};
  t.allowed["plugin:event|emit"] = {WindowGrant{{"main"}, {}, ExecutionContext::Remote, std::nullopt}};
  t.command_scopes[1].allow = {{"$APPDATA/**"}};
  t.command_scopes[2].allow = {{"$HOME/**"}};
  t.global_scope["fs"].deny = {{"$APPDATA/secret/**"}};

  EXPECT_FALSE(resolveGrant(t, "plugin:fs|read_file", "kiosk", "kiosk", true));
  auto both = resolveGrant(t, "plugin:fs|read_file", "win", "viewer-1", true);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  auto scopes = scopes_for(t, "plugin:fs|read_file", *both);
  ASSERT_EQ(scopes.size(), 3u);
  EXPECT_EQ(scopes[0]->allow[0].path, "$APPDATA/**");
  EXPECT_EQ(scopes[1]->allow[0].path, "$HOME/**");
  EXPECT_EQ(scopes[2]->deny[0].path, "$APPDATA/secret/**");
  // A remote entry serves remote pages only.
  EXPECT_FALSE(resolveGrant(t, "plugin:event|emit", "main", "main", true));
  EXPECT_TRUE(resolveGrant(t, "plugin:event|emit", "main", "main", false));
  // With application commands under grants, an absent one is refused like any other key.
  t.app_commands_under_grants = true;
  EXPECT_FALSE(resolveGrant(t, "open_url", "main", "main", true));
}

}  // namespace
}  // namespace velmo
