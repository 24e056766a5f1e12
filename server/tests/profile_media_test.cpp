// Avatars (own, stock, placeholder, visibility) and invite codes.
#include <gtest/gtest.h>

#include "harness.h"

namespace olva::test {
namespace {

std::string avatar_path(const Account& who) { return "/users/" + std::to_string(who.id) + "/avatar"; }

TEST(Avatars, PlaceholderStockAndUploadEachRaiseTheVersion) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob"), stranger = server.signup("stranger");
  server.befriend(alice, bob);

  Reply placeholder = server.request("GET", avatar_path(alice) + "?v=1", bob.token);
  EXPECT_EQ(placeholder.status, 200);
  EXPECT_EQ(placeholder.content_type, "image/png");
  EXPECT_EQ(placeholder.body, png_bytes());

  Json stock = server.request("GET", "/avatars/defaults", alice.token).json()["items"];
  ASSERT_GE(stock.size(), 3u);
  EXPECT_EQ(stock[0]["url"], "/avatars/defaults/" + stock[0]["id"].get<std::string>() + ".png");
  Reply picture = server.raw("GET", stock[1]["url"], "", "", "");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body.substr(1, 3), "PNG");

  Reply chosen = server.request("PUT", "/me/avatar/default", alice.token, Json{{"id", stock[1]["id"]}});
  EXPECT_EQ(chosen.json()["avatarVersion"], 2);
  EXPECT_EQ(server.request("GET", avatar_path(alice), bob.token).body, picture.body);

  EXPECT_EQ(server.raw("PUT", "/me/avatar", alice.token, "image/jpeg", jpeg_bytes()).json()["avatarVersion"], 3);
  Reply uploaded = server.request("GET", avatar_path(alice), alice.token);
  EXPECT_EQ(uploaded.content_type, "image/jpeg");
  EXPECT_EQ(uploaded.body, jpeg_bytes());
  EXPECT_EQ(server.request("GET", "/presence/all", bob.token).json()[0]["avatarVersion"], 3);

  // Only the user, buddies and group co-members see the picture.
  EXPECT_EQ(server.request("GET", avatar_path(alice), stranger.token).status, 404);
  EXPECT_EQ(server.request("GET", "/users/99999/avatar", alice.token).status, 404);
  EXPECT_EQ(server.request("GET", "/users/abc/avatar", alice.token).status, 404);
}

TEST(Avatars, UploadAndStockRefusalsChangeNothing) {
  TestServer server;
  Account alice = server.signup("alice");
  struct Case {
    const char* what;
    std::string type;
    std::string bytes;
    int status;
  } cases[] = {
      {"gif", "image/gif", "GIF89a....", 415},
      {"png bytes as jpeg", "image/jpeg", png_bytes(), 415},
      {"text as png", "image/png", "hello", 415},
      {"empty", "image/png", "", 400},
      {"over 2 MiB", "image/png", png_bytes() + std::string(2 * 1024 * 1024, 'x'), 413},
  };
  for (const Case& c : cases) EXPECT_EQ(server.raw("PUT", "/me/avatar", alice.token, c.type, c.bytes).status, c.status) << c.what;
  for (const Json& id : {Json("nope"), Json(3), Json(nullptr)})
    EXPECT_EQ(server.request("PUT", "/me/avatar/default", alice.token, Json{{"id", id}}).status, 404) << id;
  EXPECT_EQ(server.request("GET", "/avatars/defaults/nope.png").status, 404);
  EXPECT_EQ(server.request("GET", "/presence/all", alice.token).status, 200);
  EXPECT_EQ(count_rows(server.app(), "avatars"), 0);
  auto version = server.app().db.prepare("SELECT avatar_version FROM users");
  version.step();
  EXPECT_EQ(version.integer(0), 1);
}

TEST(Invites, CreateListUseAndRevoke) {
  TestServer server;
  Account alice = server.signup("alice");
  Json invite = server.request("POST", "/invites", alice.token).json();
  std::string code = invite["code"];
  EXPECT_TRUE(invite["usedAt"].is_null());
  // An ISO-8601 time about a day ahead: a date parser reads it, where a number of seconds would
  // be taken for milliseconds.
  g_autoptr(GDateTime) expires = g_date_time_new_from_iso8601(invite["expiresAt"].get<std::string>().c_str(), nullptr);
  ASSERT_TRUE(expires);
  EXPECT_NEAR(static_cast<double>(g_date_time_to_unix(expires) - server.app().now()), 24 * 3600, 5);

  Reply registered = server.request("POST", "/auth/register", "",
                                    Json{{"email", "bob@x.y"}, {"password", "p"}, {"displayName", "Bob"}, {"inviteCode", code}});
  ASSERT_EQ(registered.status, 200);
  Json listed = server.request("GET", "/invites", alice.token).json()["invites"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["usedByName"], "Bob");
  EXPECT_TRUE(listed[0]["usedAt"].is_string());
  EXPECT_GT(listed[0]["usedByUserId"], alice.id);
  EXPECT_EQ(server.request("DELETE", "/invites?code=" + code, alice.token).status, 409);

  std::string live = server.request("POST", "/invites", alice.token).json()["code"];
  Account bob = server.signup("bob2");
  EXPECT_EQ(server.request("DELETE", "/invites?code=" + live, bob.token).status, 404);
  EXPECT_EQ(server.request("DELETE", "/invites?code=" + live, alice.token).status, 200);
  EXPECT_EQ(server.request("GET", "/invites", alice.token).json()["invites"].size(), 1u);
  EXPECT_EQ(server.request("POST", "/auth/register", "",
                           Json{{"email", "c@x.y"}, {"password", "p"}, {"displayName", "C"}, {"inviteCode", live}}).status,
            400);
  EXPECT_EQ(server.request("DELETE", "/invites", alice.token).status, 400);
}

TEST(Invites, AtMostFiveLiveAtATime) {
  TestServer server;
  Account alice = server.signup("alice");
  std::string first;
  for (int i = 0; i < 5; ++i) {
    Reply reply = server.request("POST", "/invites", alice.token);
    ASSERT_EQ(reply.status, 200);
    if (i == 0) first = reply.json()["code"];
  }
  Reply sixth = server.request("POST", "/invites", alice.token);
  EXPECT_EQ(sixth.status, 409);
  EXPECT_EQ(sixth.body, "You already have 5 active invites.");
  // An expired code no longer counts.
  server.app().db.prepare("UPDATE invites SET expires_at = 1 WHERE code = ?").bind(1, first).run();
  EXPECT_EQ(server.request("POST", "/invites", alice.token).status, 200);
  EXPECT_EQ(server.request("GET", "/invites", alice.token).json()["invites"].size(), 6u);
}

}  // namespace
}  // namespace olva::test
