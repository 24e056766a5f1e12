// Registration, sign-in, bearer tokens, CORS and the refusals around them.
#include <gtest/gtest.h>

#include <regex>

#include "base64url.h"
#include "harness.h"
#include "token.h"

namespace olva::test {
namespace {

int64_t user_count(TestServer& server) {
  auto row = server.app().db.prepare("SELECT COUNT(*) FROM users");
  row.step();
  return row.integer(0);
}

Json registration(const std::string& code) {
  return {{"email", "new@example.test"}, {"password", " secret "}, {"displayName", "New"}, {"inviteCode", code}};
}

TEST(Auth, RegisterSignsInAndTheTokenNamesTheUser) {
  TestServer server;
  Reply reply = server.request("POST", "/auth/register", "", registration(server.invite()));
  ASSERT_EQ(reply.status, 200) << reply.body;
  std::string token = reply.json()["token"];

  Json me = server.request("GET", "/me", token).json();
  EXPECT_EQ(me["displayName"], "New");
  EXPECT_TRUE(std::regex_match(me["imId"].get<std::string>(), std::regex("[1-9][0-9]{2} [0-9]{3} [0-9]{3}")));
  // The client partitions its history by the token's `sub`.
  auto payload = base64url_decode(token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1));
  ASSERT_TRUE(payload);
  EXPECT_EQ(Json::parse(*payload)["sub"], me["userId"]);
}

TEST(Auth, RegistrationRefusalsStoreNothing) {
  TestServer server;
  server.signup("taken");
  std::string used = server.invite();
  ASSERT_EQ(server.request("POST", "/auth/register", "",
                           Json{{"email", "first@example.test"}, {"password", "p"}, {"displayName", "F"}, {"inviteCode", used}})
                .status,
            200);
  std::string expired = server.invite();
  server.app().db.prepare("UPDATE invites SET expires_at = 1 WHERE code = ?").bind(1, expired).run();
  std::string revoked = server.invite();
  server.app().db.prepare("UPDATE invites SET revoked_at = 1 WHERE code = ?").bind(1, revoked).run();

  struct Case {
    const char* what;
    std::function<Json(const std::string& fresh)> body;
    int status;
    const char* text;
  } cases[] = {
      {"unknown code", [](auto&) { return registration("NOPE-NOPE-NOPE"); }, 400, "That invite code is not valid or has expired."},
      {"used code", [&](auto&) { return registration(used); }, 400, "That invite code is not valid or has expired."},
      {"expired code", [&](auto&) { return registration(expired); }, 400, "That invite code is not valid or has expired."},
      {"revoked code", [&](auto&) { return registration(revoked); }, 400, "That invite code is not valid or has expired."},
      {"email taken, other case", [](auto& c) { auto b = registration(c); b["email"] = " TAKEN@example.test "; return b; }, 409, "That email address is already registered."},
      {"no at sign", [](auto& c) { auto b = registration(c); b["email"] = "nobody"; return b; }, 400, "Enter a valid email address."},
      {"empty password", [](auto& c) { auto b = registration(c); b["password"] = ""; return b; }, 400, "Enter a password."},
      {"blank name", [](auto& c) { auto b = registration(c); b["displayName"] = "   "; return b; }, 400, "Enter a display name."},
      {"name too long", [](auto& c) { auto b = registration(c); b["displayName"] = std::string(65, 'x'); return b; }, 400, "The display name is too long (64 characters at most)."},
      {"password not a text", [](auto& c) { auto b = registration(c); b["password"] = 12; return b; }, 400, "password must be a text."},
      {"code missing", [](auto& c) { auto b = registration(c); b.erase("inviteCode"); return b; }, 400, "inviteCode must be a text."},
      {"not an object", [](auto&) { return Json::array({1, 2}); }, 400, "The body is not a JSON object."},
  };
  for (const Case& c : cases) {
    std::string fresh = server.invite();
    int64_t before = user_count(server);
    Reply reply = server.request("POST", "/auth/register", "", c.body(fresh));
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.body, c.text) << c.what;
    EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8") << c.what;
    EXPECT_EQ(user_count(server), before) << c.what;
  }
  EXPECT_EQ(server.raw("POST", "/auth/register", "", "application/json", "{\"email\":").status, 400);
  EXPECT_EQ(server.raw("POST", "/auth/register", "", "text/plain", registration(server.invite()).dump()).status, 415);
}

TEST(Auth, LoginTrimsTheEmailButNeverThePassword) {
  TestServer server;
  ASSERT_EQ(server.request("POST", "/auth/register", "", registration(server.invite())).status, 200);
  struct Case {
    const char* email;
    const char* password;
    int status;
  } cases[] = {
      {"new@example.test", " secret ", 200},
      {"  NEW@Example.TEST ", " secret ", 200},
      {"new@example.test", "secret", 400},
      {"new@example.test", "", 400},
      {"other@example.test", " secret ", 400},
  };
  for (const Case& c : cases) {
    Reply reply = server.request("POST", "/auth/login", "", Json{{"email", c.email}, {"password", c.password}});
    EXPECT_EQ(reply.status, c.status) << c.email << "/" << c.password;
    if (c.status == 200)
      EXPECT_EQ(server.request("GET", "/me", reply.json()["token"]).status, 200);
    else
      EXPECT_EQ(reply.body, "Invalid email or password.");
  }
}

TEST(Auth, OnlyAGoodCurrentTokenIsAccepted) {
  TestServer server;
  Account alice = server.signup("alice");
  TokenSigner stranger(std::vector<uint8_t>(32, 7));
  std::string forged = stranger.sign({alice.id, 0, server.app().now() + 3600});
  std::string expired = server.app().signer.sign({alice.id, 0, server.app().now() - 1});
  std::string unknown_user = server.app().signer.sign({alice.id + 100, 0, server.app().now() + 3600});
  std::string tampered = alice.token;
  tampered[tampered.find('.') + 3] ^= 1;

  for (const std::string& token : {std::string("not-a-token"), forged, expired, unknown_user, tampered}) {
    Reply reply = server.request("GET", "/me", token);
    EXPECT_EQ(reply.status, 401) << token;
    EXPECT_EQ(reply.body, "bad token");
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
  }
  EXPECT_EQ(server.request("GET", "/me").status, 401);
  EXPECT_EQ(server.raw("GET", "/me", "", "", "").status, 401);

  EXPECT_EQ(server.request("POST", "/__test/revoke-tokens", "", Json{{"userId", alice.id}}).status, 200);
  EXPECT_EQ(server.request("GET", "/me", alice.token).status, 401);
  Reply again = server.request("POST", "/auth/login", "", Json{{"email", alice.email}, {"password", alice.password}});
  EXPECT_EQ(server.request("GET", "/me", again.json()["token"]).status, 200);
}

TEST(Auth, UpdateMeRenamesAndRefusesBlankNames) {
  TestServer server;
  Account alice = server.signup("alice");
  EXPECT_EQ(server.request("PUT", "/me", alice.token, Json{{"displayName", "  Alice B  "}}).status, 200);
  EXPECT_EQ(server.request("GET", "/me", alice.token).json()["displayName"], "Alice B");
  EXPECT_EQ(server.request("PUT", "/me", alice.token, Json{{"displayName", " "}}).status, 400);
  EXPECT_EQ(server.request("PUT", "/me", alice.token, Json{{"displayName", 5}}).status, 400);
  EXPECT_EQ(server.request("GET", "/me", alice.token).json()["displayName"], "Alice B");
}

TEST(Http, PreflightCorsAndPlainTextErrors) {
  TestServer server;
  Reply preflight = server.raw("OPTIONS", "/messages/history", "", "", "");
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(preflight.header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
  EXPECT_EQ(preflight.header("Access-Control-Allow-Headers"), "Authorization, Content-Type");
  EXPECT_EQ(preflight.header("Access-Control-Max-Age"), "600");
  Reply asking = server.raw("OPTIONS", "/me", "", "", "", {{"Access-Control-Request-Headers", "authorization,x-extra"}});
  EXPECT_EQ(asking.header("Access-Control-Allow-Headers"), "authorization,x-extra");

  Reply missing = server.request("GET", "/no/such/route");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(missing.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(server.request("DELETE", "/me").status, 405);

  Reply huge = server.raw("POST", "/auth/login", "", "application/json", std::string(200 * 1024, ' '));
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(huge.header("Access-Control-Allow-Origin"), "*");
}

TEST(Http, RepliesWithoutContentKeepTheConnectionOpen) {
  TestServer server;
  Account alice = server.signup("alice");
  Reply first = server.request("GET", "/me", alice.token);
  Reply preflight = server.raw("OPTIONS", "/me", "", "", "");
  Reply rename = server.request("PUT", "/me", alice.token, Json{{"displayName", "Al"}});
  Reply after = server.request("GET", "/me", alice.token);
  EXPECT_EQ(preflight.connection_id, first.connection_id);
  EXPECT_EQ(rename.connection_id, first.connection_id);
  EXPECT_EQ(after.connection_id, first.connection_id);
  EXPECT_EQ(rename.body, "");
}

size_t open_descriptors() {
  size_t count = 0;
  g_autoptr(GDir) dir = g_dir_open("/proc/self/fd", 0, nullptr);
  while (dir && g_dir_read_name(dir)) ++count;
  return count;
}

TEST(Http, AClientThatHangsUpBetweenRequestsLeavesNoSocketBehind) {
  TestServer server;
  server.raw("GET", "/avatars/defaults/sun.png", "", "", "");  // the harness's own connection, kept
  size_t before = open_descriptors();
  for (int i = 0; i < 3; ++i) {
    g_autoptr(GSocketClient) client = g_socket_client_new();
    g_autoptr(GSocketConnection) connection =
        g_socket_client_connect_to_uri(client, server.base().c_str(), 0, nullptr, nullptr);
    ASSERT_TRUE(connection);
    const char request[] = "GET /avatars/defaults/sun.png HTTP/1.1\r\nHost: localhost\r\n\r\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    ASSERT_TRUE(g_output_stream_write_all(out, request, sizeof request - 1, nullptr, nullptr, nullptr));
    GSocket* socket = g_socket_connection_get_socket(connection);
    std::string reply;
    run_until([&] {
      char buffer[4096];
      gssize got = g_socket_receive_with_blocking(socket, buffer, sizeof buffer, FALSE, nullptr, nullptr);
      if (got > 0) reply.append(buffer, static_cast<size_t>(got));
      return reply.find("\r\n\r\n") != std::string::npos;
    });
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  }
  EXPECT_TRUE(run_until([&] { return open_descriptors() <= before; })) << open_descriptors() << " > " << before;
}

TEST(Http, TestHooksExistOnlyWithTheFlag) {
  TestServer server(false);
  Account alice = server.signup("alice");
  EXPECT_EQ(server.request("POST", "/__test/revoke-tokens", "", Json{{"userId", alice.id}}).status, 404);
  EXPECT_EQ(server.request("GET", "/__test/frames?userId=1").status, 404);
  EXPECT_EQ(server.request("GET", "/me", alice.token).status, 200);
}

}  // namespace
}  // namespace olva::test
