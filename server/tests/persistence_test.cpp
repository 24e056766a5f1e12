// A restart on the same data folder keeps what was committed; a refused request left nothing.
#include <gtest/gtest.h>

#include "harness.h"

namespace olva::test {
namespace {

TEST(Persistence, ARestartKeepsUsersBuddiesMessagesGroupsAndUnreadCounts) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob"), carol = server.signup("carol");
  server.befriend(alice, bob);
  server.befriend(alice, carol);
  server.request("POST", "/buddies/request", bob.token, Json{{"imId", carol.im_id}});
  server.request("POST", "/messages", bob.token, Json{{"toUserId", alice.id}, {"body", "kept"}, {"attachments", Json::array()}});
  std::string session;
  {
    auto a = server.online(alice);
    a->send("CREATE_GROUP_SESSION", {{"inviteUserIds", {bob.id, carol.id}}});
    session = a->next("GROUP_SESSION_CREATED")["sessionId"];
    a->send("RENAME_GROUP_SESSION", {{"sessionId", session}, {"name", "Club"}});
    a->send("GROUP_MSG_SEND", {{"sessionId", session}, {"body", "for the group"}});
    a->next("GROUP_MSG_RECV");
  }
  server.request("PUT", "/me/avatar/default", carol.token, Json{{"id", "star"}});

  server.restart();

  // Old tokens stay good: the secret was kept in the data folder.
  EXPECT_EQ(server.request("GET", "/me", alice.token).json()["displayName"], "alice");
  EXPECT_EQ(server.request("POST", "/auth/login", "", Json{{"email", bob.email}, {"password", bob.password}}).status, 200);
  EXPECT_EQ(server.request("GET", "/buddies", alice.token).json().size(), 2u);
  EXPECT_EQ(server.request("GET", "/buddies/pending", carol.token).json()[0]["userId"], bob.id);
  Json history = server.request("GET", "/messages/history?buddyId=" + std::to_string(bob.id), alice.token).json();
  EXPECT_EQ(history["messages"][0]["body"], "kept");
  EXPECT_EQ(server.request("GET", "/messages/unread-counts", alice.token).json()["unreadCounts"][std::to_string(bob.id)], 1);
  Json groups = server.request("GET", "/group-sessions", bob.token).json();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["name"], "Club");
  EXPECT_EQ(server.request("GET", "/group-messages/unread-counts", bob.token).json()["unreadCounts"][session], 1);
  EXPECT_EQ(server.request("GET", "/group-messages/history?sessionId=" + session, carol.token).json()["messages"][0]["body"],
            "for the group");
  EXPECT_EQ(server.request("GET", "/presence/all", alice.token).json()[1]["avatarVersion"], 2);

  // And the socket picks up where it was: unread counts arrive with the HELLO answer.
  auto socket = server.connect();
  socket->send("HELLO", {{"token", bob.token}});
  Json sync = socket->next("STATE_SYNC");
  EXPECT_EQ(sync["groupUnread"][session], 1);
}

}  // namespace
}  // namespace olva::test
