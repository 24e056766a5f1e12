// Who gets which frame: one-to-one delivery, typing and nudges, presence over several connections.
#include <gtest/gtest.h>

#include "harness.h"

namespace olva::test {
namespace {

struct Trio {
  TestServer server;
  Account alice = server.signup("alice");
  Account bob = server.signup("bob");
  Account carol = server.signup("carol");
  Trio() {
    server.befriend(alice, bob);
    server.befriend(alice, carol);
  }
};

TEST(SocketFanout, AMessageReachesOnlyTheRecipientsConnections) {
  Trio t;
  auto alice_socket = t.server.online(t.alice);
  auto bob_first = t.server.online(t.bob);
  auto bob_second = t.server.online(t.bob);
  auto carol_socket = t.server.online(t.carol);

  Reply sent = t.server.request("POST", "/messages", t.alice.token,
                                Json{{"toUserId", t.bob.id}, {"body", "hello"}, {"attachments", Json::array()}});
  Json result = sent.json();
  Json expected = {{"fromUserId", t.alice.id}, {"body", "hello"}, {"msgId", result["msgId"]},
                   {"tsUnix", result["timestamp"]}, {"attachments", Json::array()}};
  EXPECT_EQ(bob_first->next("MSG_RECV"), expected);
  EXPECT_EQ(bob_second->next("MSG_RECV"), expected);
  EXPECT_TRUE(t.server.sent_to(t.alice.id, "MSG_RECV").empty());
  EXPECT_TRUE(t.server.sent_to(t.carol.id, "MSG_RECV").empty());

  bob_first->send("MSG_ACK", {{"msgId", result["msgId"]}});
  bob_first->send("NUDGE", {{"toUserId", t.alice.id}});  // a frame after it, to know it was handled
  alice_socket->next("NUDGE_RECV");
  auto row = t.server.app().db.prepare("SELECT delivered_at IS NOT NULL FROM messages");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.integer(0), 1);
}

TEST(SocketFanout, TypingAndNudgesGoToTheBuddyOnlyAndNeverEcho) {
  Trio t;
  Account stranger = t.server.signup("stranger");
  auto alice_socket = t.server.online(t.alice);
  auto bob_socket = t.server.online(t.bob);
  auto stranger_socket = t.server.online(stranger);

  alice_socket->send("TYPING", {{"toUserId", t.bob.id}, {"isTyping", true}});
  EXPECT_EQ(bob_socket->next("TYPING_UPDATE"), (Json{{"fromUserId", t.alice.id}, {"isTyping", true}}));
  alice_socket->send("TYPING", {{"toUserId", t.bob.id}, {"isTyping", false}});
  EXPECT_EQ(bob_socket->next("TYPING_UPDATE")["isTyping"], false);

  // Not a buddy, a bad field, or nobody: nothing is relayed.
  alice_socket->send("TYPING", {{"toUserId", stranger.id}, {"isTyping", true}});
  alice_socket->send("NUDGE", {{"toUserId", stranger.id}});
  alice_socket->send("TYPING", {{"toUserId", t.bob.id}, {"isTyping", "yes"}});
  alice_socket->send("NUDGE", {{"toUserId", "bob"}});
  alice_socket->send("NUDGE", {{"toUserId", t.bob.id}});
  EXPECT_EQ(bob_socket->next("NUDGE_RECV"), (Json{{"fromUserId", t.alice.id}}));
  EXPECT_EQ(t.server.sent_to(t.bob.id, "TYPING_UPDATE").size(), 2u);
  EXPECT_EQ(t.server.sent_to(t.bob.id, "NUDGE_RECV").size(), 1u);
  EXPECT_TRUE(t.server.sent_to(stranger.id, "TYPING_UPDATE").empty());
  EXPECT_TRUE(t.server.sent_to(stranger.id, "NUDGE_RECV").empty());
  EXPECT_TRUE(t.server.sent_to(t.alice.id, "TYPING_UPDATE").empty());
  EXPECT_TRUE(t.server.sent_to(t.alice.id, "NUDGE_RECV").empty());
}

TEST(SocketFanout, PresenceFollowsTheLastConnectionOfAUser) {
  Trio t;
  Account stranger = t.server.signup("stranger");
  auto alice_socket = t.server.online(t.alice);
  t.server.online(stranger);
  auto report = [](Socket& s, const char* state, const char* note) {
    s.send("PRESENCE_REPORT", {{"state", state}, {"note", note}, {"nowPlaying", ""}});
  };

  auto bob_first = t.server.online(t.bob);
  report(*bob_first, "busy", "Busy");
  Json online = alice_socket->next("PRESENCE_UPDATE", "userId", t.bob.id);
  EXPECT_EQ(online, (Json{{"userId", t.bob.id}, {"state", "busy"}, {"note", "Busy"}, {"nowPlaying", ""},
                          {"avatarVersion", 1}, {"device", "desktop"}, {"transitionToOnline", true}}));

  // A second connection, as after a forced reconnect: its first report is no new arrival, and an
  // unchanged heartbeat is not passed on.
  auto bob_second = t.server.online(t.bob);
  report(*bob_second, "busy", "Busy");
  report(*bob_second, "away", "AFK");
  Json away = alice_socket->next("PRESENCE_UPDATE", "userId", t.bob.id);
  EXPECT_EQ(away["state"], "away");
  EXPECT_EQ(away["transitionToOnline"], false);

  bob_first->close();
  report(*bob_second, "online", "");
  EXPECT_EQ(alice_socket->next("PRESENCE_UPDATE", "userId", t.bob.id)["state"], "online");  // no "offline" in between
  bob_second->send("GOODBYE");
  Json offline = alice_socket->next("PRESENCE_UPDATE", "userId", t.bob.id);
  EXPECT_EQ(offline["state"], "offline");
  EXPECT_EQ(offline["note"], "");

  std::vector<std::string> states;
  for (const Json& update : t.server.sent_to(t.alice.id, "PRESENCE_UPDATE"))
    if (update["userId"] == t.bob.id) states.push_back(update["state"]);
  EXPECT_EQ(states, (std::vector<std::string>{"busy", "away", "online", "offline"}));
  for (const Json& update : t.server.sent_to(stranger.id, "PRESENCE_UPDATE")) EXPECT_NE(update["userId"], t.bob.id);

  // A report that says "offline", or no text at all, is not a state a client can claim.
  auto bob_third = t.server.online(t.bob);
  report(*bob_third, "offline", "");
  bob_third->send("PRESENCE_REPORT", {{"state", 3}});
  report(*bob_third, "online", "back");
  EXPECT_EQ(alice_socket->next("PRESENCE_UPDATE", "userId", t.bob.id)["note"], "back");
}

TEST(SocketFanout, AnAvatarChangeAndANameChangeReachTheBuddies) {
  Trio t;
  auto bob_socket = t.server.online(t.bob);
  ASSERT_EQ(t.server.request("PUT", "/me/avatar/default", t.alice.token, Json{{"id", "moon"}}).status, 200);
  Json update = bob_socket->next("PRESENCE_UPDATE", "userId", t.alice.id);
  EXPECT_EQ(update["avatarVersion"], 2);

  t.server.request("PUT", "/me", t.alice.token, Json{{"displayName", "Alice"}});
  bob_socket->next("BUDDY_ADDED");
  EXPECT_EQ(t.server.request("GET", "/buddies", t.bob.token).json()[0]["displayName"], "Alice");
}

TEST(SocketFanout, ClosingAUsersSocketsWithATestHook) {
  Trio t;
  auto first = t.server.online(t.bob);
  auto second = t.server.online(t.bob);
  Reply reply = t.server.request("POST", "/__test/close-sockets", "", Json{{"userId", t.bob.id}, {"code", 4001}, {"reason", "go away"}});
  EXPECT_EQ(reply.json()["closed"], 2);
  for (Socket* socket : {first.get(), second.get()}) {
    ASSERT_TRUE(socket->wait_closed());
    EXPECT_EQ(socket->close_code(), 4001);
    EXPECT_EQ(socket->close_reason(), "go away");
  }
  EXPECT_EQ(t.server.request("POST", "/__test/close-sockets", "", Json{{"userId", t.bob.id}, {"code", 1005}}).status, 400);
}

TEST(SocketFanout, TestHooksMakeBuddiesAndWriteFrames) {
  Trio t;
  Json made = t.server.request("POST", "/__test/buddies", "", Json{{"userId", t.bob.id}, {"count", 3}, {"namePrefix", "Pal"}}).json();
  ASSERT_EQ(made["buddies"].size(), 3u);
  EXPECT_EQ(made["buddies"][2]["displayName"], "Pal 3");
  Json listed = t.server.request("GET", "/buddies", t.bob.token).json();
  EXPECT_EQ(listed.size(), 4u);  // alice and the three made
  // None of them can sign in.
  std::string digits = made["buddies"][0]["imId"];
  std::erase(digits, ' ');
  Json login = {{"email", "buddy." + digits + "@test-hooks.invalid"}, {"password", "!"}};
  EXPECT_EQ(t.server.request("POST", "/auth/login", "", login).status, 400);

  auto socket = t.server.online(t.bob);
  Json frames = Json::array({Json{{"type", "PRESENCE_UPDATE"}, {"data", {{"userId", 7}, {"state", "away"}}}},
                             Json{{"type", "BUDDY_ADDED"}, {"data", Json::object()}}});
  EXPECT_EQ(t.server.request("POST", "/__test/send-frames", "", Json{{"userId", t.bob.id}, {"frames", frames}}).json()["sent"], 2);
  EXPECT_EQ(socket->next("PRESENCE_UPDATE"), (Json{{"userId", 7}, {"state", "away"}}));
  socket->next("BUDDY_ADDED");
  EXPECT_EQ(t.server.request("POST", "/__test/send-frames", "", Json{{"userId", t.bob.id}, {"frames", 3}}).status, 400);
}

}  // namespace
}  // namespace olva::test
