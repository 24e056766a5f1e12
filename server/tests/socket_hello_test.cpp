// The socket's handshake: HELLO authenticates, nothing counts before it, a bad token closes 1008.
#include <gtest/gtest.h>

#include "harness.h"

namespace olva::test {
namespace {

TEST(SocketHello, BadTokensAreClosedWithPolicyCode) {
  TestServer server;
  Account alice = server.signup("alice");
  std::string revoked_token = alice.token;
  std::string expired = server.app().signer.sign({alice.id, 0, server.app().now() - 5});

  for (const Json& token : {Json(""), Json("garbage"), Json(expired), Json(42), Json(nullptr)}) {
    auto socket = server.connect();
    socket->send("HELLO", {{"token", token}, {"device", "desktop"}, {"client", "velmo-main"}});
    ASSERT_TRUE(socket->wait_closed()) << token;
    EXPECT_EQ(socket->close_code(), 1008) << token;
    EXPECT_EQ(socket->close_reason(), "bad token");
  }
  server.request("POST", "/__test/revoke-tokens", "", Json{{"userId", alice.id}});
  auto socket = server.connect();
  socket->send("HELLO", {{"token", revoked_token}});
  ASSERT_TRUE(socket->wait_closed());
  EXPECT_EQ(socket->close_code(), 1008);
}

TEST(SocketHello, FramesBeforeHelloAndJunkAreIgnoredAndTheConnectionSurvives) {
  TestServer server;
  Account alice = server.signup("alice");
  Account bob = server.signup("bob");
  server.befriend(alice, bob);
  auto bob_socket = server.online(bob);

  auto socket = server.connect();
  socket->send("NUDGE", {{"toUserId", bob.id}});
  socket->send_text("not json");
  socket->send_text("[1,2,3]");
  socket->send_text(R"({"type": 7})");
  socket->send("HELLO", {{"token", alice.token}, {"device", "desktop"}});
  Json sync = socket->next("STATE_SYNC");
  EXPECT_TRUE(sync["unread"].is_object());
  EXPECT_TRUE(sync["groupUnread"].is_object());

  // A frame after HELLO is heard; the one before it never was.
  socket->send("NUDGE", {{"toUserId", bob.id}});
  EXPECT_EQ(bob_socket->next("NUDGE_RECV")["fromUserId"], alice.id);
  EXPECT_EQ(server.sent_to(bob.id, "NUDGE_RECV").size(), 1u);
}

TEST(SocketHello, TheReceivedLogNeverKeepsTheToken) {
  TestServer server;
  Account alice = server.signup("alice");
  auto socket = server.online(alice);
  Reply frames = server.request("GET", "/__test/frames?userId=" + std::to_string(alice.id));
  ASSERT_EQ(frames.status, 200);
  Json received = frames.json()["received"];
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received[0]["type"], "HELLO");
  EXPECT_EQ(received[0]["data"]["token"], "[redacted]");
  EXPECT_EQ(frames.body.find(alice.token), std::string::npos);
  EXPECT_EQ(frames.json()["sent"][0]["type"], "STATE_SYNC");
}

}  // namespace
}  // namespace olva::test
