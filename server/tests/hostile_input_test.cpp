// Hostile and malformed input: refused with a clear answer, nothing stored, the server and (where
// the protocol allows) the connection carry on.
#include <gtest/gtest.h>

#include "harness.h"

namespace olva::test {
namespace {

TEST(HostileInput, MalformedBodiesOnEveryJsonRouteAreRefusedAndStoreNothing) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob");
  server.befriend(alice, bob);
  const std::pair<const char*, const char*> routes[] = {
      {"POST", "/auth/register"}, {"POST", "/auth/login"}, {"PUT", "/me"}, {"POST", "/buddies/request"},
      {"POST", "/buddies/accept"}, {"POST", "/buddies/decline"}, {"POST", "/messages"}, {"POST", "/messages/mark-read"},
      {"PUT", "/me/avatar/default"}, {"POST", "/group-sessions/leave"}, {"POST", "/group-messages/mark-read"},
  };
  const std::pair<const char*, std::string> bodies[] = {
      {"application/json", "not json"}, {"application/json", "[1]"}, {"application/json", "null"},
      {"application/json", "{\"a\":"}, {"application/json", ""}, {"application/json", "\"text\""},
      {"application/json", std::string("{\"displayName\":\"a\0b\"}", 22)},
      {"application/json", "{\"toUserId\": 1e400, \"body\": \"x\"}"},
      {"text/plain", "{}"}, {"", "{}"},
  };
  std::string before = snapshot(server);
  for (auto [method, path] : routes)
    for (const auto& [type, body] : bodies) {
      Reply reply = server.raw(method, path, alice.token, type, body);
      EXPECT_TRUE(reply.status == 400 || reply.status == 415) << method << " " << path << " " << body << " -> " << reply.status;
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
      EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
    }
  EXPECT_EQ(snapshot(server), before);
}

TEST(HostileInput, OddIdsAndQueriesAreRefusedNotFollowed) {
  TestServer server;
  Account alice = server.signup("alice");
  const char* paths[] = {
      "/attachments/..%2F..%2Folva.db", "/attachments/%00", "/users/1%20OR%201=1/avatar", "/users/-1/avatar",
      "/messages/history?buddyId=1%20OR%201=1", "/messages/history", "/group-messages/history?sessionId=%27%20OR%20%271",
      "/avatars/defaults/..%2F..%2Fetc%2Fpasswd",
  };
  for (const char* path : paths) {
    int status = server.request("GET", path, alice.token).status;
    EXPECT_TRUE(status == 400 || status == 404) << path << " -> " << status;
  }
  EXPECT_EQ(server.request("DELETE", "/invites?code=%27%20OR%20%271%27=%271", alice.token).status, 404);
  EXPECT_EQ(server.request("GET", "/me", alice.token).status, 200);
}

TEST(HostileInput, FramesOfTheWrongShapeAreDroppedAndTheConnectionCarriesOn) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob");
  server.befriend(alice, bob);
  auto a = server.online(alice);
  auto b = server.online(bob);
  std::string before = snapshot(server);

  const char* frames[] = {
      R"({"type":"TYPING","data":"x"})",
      R"({"type":"TYPING","data":{"toUserId":-5,"isTyping":true}})",
      R"({"type":"NUDGE","data":{"toUserId":1.5}})",
      R"({"type":"MSG_ACK","data":{"msgId":[1]}})",
      R"({"type":"PRESENCE_REPORT","data":{"state":{"x":1}}})",
      R"({"type":"CREATE_GROUP_SESSION","data":{"inviteUserIds":[{"id":2}, null, -1, 1e300]}})",
      R"({"type":"JOIN_GROUP_SESSION","data":{"sessionId":42}})",
      R"({"type":"LEAVE_GROUP_SESSION","data":{}})",
      R"({"type":"RENAME_GROUP_SESSION","data":{"sessionId":"x","name":7}})",
      R"({"type":"GROUP_MSG_SEND","data":{"sessionId":null,"body":"x"}})",
      R"({"type":"HELLO","data":{"token":"other"}})",
      R"({"type":"UNHEARD_OF","data":{}})",
      R"({"data":{}})",
      "\xff\xfe not utf-8",
  };
  for (const char* text : frames) a->send_text(text);
  a->send("NUDGE", {{"toUserId", bob.id}});
  EXPECT_EQ(b->next("NUDGE_RECV")["fromUserId"], alice.id);
  EXPECT_EQ(snapshot(server), before);
  EXPECT_TRUE(server.sent_to(bob.id, "TYPING_UPDATE").empty());
}

TEST(HostileInput, AnOversizedFrameClosesOnlyThatConnection) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob");
  server.befriend(alice, bob);
  auto a = server.online(alice);
  auto b = server.online(bob);
  a->send("GROUP_MSG_SEND", {{"sessionId", "x"}, {"body", std::string(300 * 1024, 'a')}});
  ASSERT_TRUE(a->wait_closed());
  auto again = server.online(alice);
  again->send("NUDGE", {{"toUserId", bob.id}});
  b->next("NUDGE_RECV");
}

}  // namespace
}  // namespace olva::test
