// Group sessions: create, invite, join, message, rename, leave, with the echo rules, plus the
// REST side (list, history, unread, mark-read) and reuse of a session with the same members.
#include <gtest/gtest.h>

#include "harness.h"

namespace olva::test {
namespace {

struct Group {
  TestServer server;
  Account alice = server.signup("alice");
  Account bob = server.signup("bob");
  Account carol = server.signup("carol");
  std::unique_ptr<Socket> a, b, c;
  Group() {
    server.befriend(alice, bob);
    server.befriend(alice, carol);
    a = server.online(alice);
    b = server.online(bob);
    c = server.online(carol);
  }
  // Alice creates a group of the three; bob and carol join as their clients do on GROUP_INVITE.
  std::string create_and_join() {
    a->send("CREATE_GROUP_SESSION", {{"inviteUserIds", {bob.id, carol.id}}});
    std::string session = a->next("GROUP_SESSION_CREATED")["sessionId"];
    for (Socket* s : {b.get(), c.get()}) {
      EXPECT_EQ(s->next("GROUP_INVITE"), (Json{{"sessionId", session}, {"fromUserId", alice.id}}));
      s->send("JOIN_GROUP_SESSION", {{"sessionId", session}});
      s->next("GROUP_SESSION_JOINED");
    }
    return session;
  }
  Json sessions(const Account& who) { return server.request("GET", "/group-sessions", who.token).json(); }
};

TEST(Groups, CreateListsThePendingInviteesAndJoinMakesThemActiveOnce) {
  Group g;
  g.a->send("CREATE_GROUP_SESSION", {{"inviteUserIds", {g.bob.id, g.carol.id}}});
  Json created = g.a->next("GROUP_SESSION_CREATED");
  std::string session = created["sessionId"];
  EXPECT_FALSE(created["reused"]);
  EXPECT_EQ(created["participants"],
            (Json::array({{{"userId", g.alice.id}, {"name", "alice"}, {"status", "active"}, {"role", "creator"}},
                          {{"userId", g.bob.id}, {"name", "bob"}, {"status", "pending"}, {"role", "member"}},
                          {{"userId", g.carol.id}, {"name", "carol"}, {"status", "pending"}, {"role", "member"}}})));
  // Listed for everyone before they join, so that an offline invitee can still open it.
  for (const Account& who : {g.alice, g.bob, g.carol}) {
    Json list = g.sessions(who);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], session);
    EXPECT_EQ(list[0]["name"], "");
    EXPECT_EQ(list[0]["participantCount"], 3);
    EXPECT_EQ(list[0]["creatorId"], g.alice.id);
    EXPECT_EQ(list[0]["participants"], (Json{{std::to_string(g.alice.id), "alice"}, {std::to_string(g.bob.id), "bob"},
                                             {std::to_string(g.carol.id), "carol"}}));
  }

  g.b->send("JOIN_GROUP_SESSION", {{"sessionId", session}});
  Json joined = g.b->next("GROUP_SESSION_JOINED");
  EXPECT_EQ(joined["participants"][1]["status"], "active");
  Json announced = g.a->next("GROUP_PARTICIPANT_JOINED");
  EXPECT_EQ(announced["userId"], g.bob.id);
  EXPECT_EQ(announced["name"], "bob");
  EXPECT_GT(announced["tsUnix"], 0);

  // Joining again (a window opening) is answered but announced to nobody.
  g.b->send("JOIN_GROUP_SESSION", {{"sessionId", session}});
  g.b->next("GROUP_SESSION_JOINED");
  EXPECT_EQ(g.server.sent_to(g.alice.id, "GROUP_PARTICIPANT_JOINED").size(), 1u);
  EXPECT_EQ(g.server.sent_to(g.carol.id, "GROUP_PARTICIPANT_JOINED").size(), 1u);
  EXPECT_TRUE(g.server.sent_to(g.bob.id, "GROUP_PARTICIPANT_JOINED").empty());
}

TEST(Groups, MessagesAndRenamesEchoToTheSenderAndReachOnlyMembers) {
  Group g;
  Account dave = g.server.signup("dave");
  auto d = g.server.online(dave);
  std::string session = g.create_and_join();

  g.b->send("GROUP_MSG_SEND", {{"sessionId", session}, {"body", "hi all"}, {"clientMsgId", "c_1"}, {"attachments", Json::array()}});
  for (Socket* s : {g.a.get(), g.b.get(), g.c.get()}) {
    Json message = s->next("GROUP_MSG_RECV");
    EXPECT_EQ(message["sessionId"], session);
    EXPECT_EQ(message["fromUserId"], g.bob.id);
    EXPECT_EQ(message["fromName"], "bob");
    EXPECT_EQ(message["body"], "hi all");
    EXPECT_FALSE(message["msgId"].get<std::string>().empty());
  }

  g.c->send("RENAME_GROUP_SESSION", {{"sessionId", session}, {"name", "  Trip  "}});
  for (Socket* s : {g.a.get(), g.b.get(), g.c.get()}) {
    Json renamed = s->next("GROUP_SESSION_RENAMED");
    EXPECT_EQ(renamed["name"], "Trip");
    EXPECT_EQ(renamed["renamedByName"], "carol");
  }
  EXPECT_EQ(g.sessions(g.alice)[0]["name"], "Trip");

  // A non-member's frames do nothing; blank ones neither.
  d->send("GROUP_MSG_SEND", {{"sessionId", session}, {"body", "let me in"}});
  d->send("RENAME_GROUP_SESSION", {{"sessionId", session}, {"name", "Mine"}});
  d->send("JOIN_GROUP_SESSION", {{"sessionId", session}});
  g.a->send("GROUP_MSG_SEND", {{"sessionId", session}, {"body", "   "}});
  g.a->send("RENAME_GROUP_SESSION", {{"sessionId", session}, {"name", " "}});
  g.a->send("GROUP_MSG_SEND", {{"sessionId", "nope"}, {"body", "x"}});
  g.a->send("GROUP_MSG_SEND", {{"sessionId", session}, {"body", "last"}});
  EXPECT_EQ(g.a->next("GROUP_MSG_RECV")["body"], "last");
  for (const char* kind : {"GROUP_MSG_RECV", "GROUP_SESSION_RENAMED", "GROUP_SESSION_JOINED"})
    EXPECT_TRUE(g.server.sent_to(dave.id, kind).empty()) << kind;
  EXPECT_EQ(g.sessions(g.alice)[0]["name"], "Trip");
  EXPECT_EQ(count_rows(g.server.app(), "group_messages"), 2);
  EXPECT_EQ(g.server.request("GET", "/group-messages/history?sessionId=" + session, dave.token).status, 404);
}

TEST(Groups, HistoryUnreadAndMarkRead) {
  Group g;
  std::string session = g.create_and_join();
  for (const char* body : {"one", "two", "three"}) {
    g.b->send("GROUP_MSG_SEND", {{"sessionId", session}, {"body", body}});
    g.a->next("GROUP_MSG_RECV");
  }
  g.a->send("GROUP_MSG_SEND", {{"sessionId", session}, {"body", "mine"}});
  g.a->next("GROUP_MSG_RECV");

  Json page = g.server.request("GET", "/group-messages/history?sessionId=" + session + "&limit=2&since=0", g.carol.token).json();
  ASSERT_EQ(page["messages"].size(), 2u);
  EXPECT_EQ(page["messages"][0]["body"], "three");
  EXPECT_EQ(page["messages"][1]["body"], "mine");
  EXPECT_EQ(page["messages"][1]["fromUserId"], g.alice.id);
  EXPECT_EQ(page["messages"][1].size(), 4u);  // id, fromUserId, body, tsUnix: no names

  auto unread = [&](const Account& who) { return g.server.request("GET", "/group-messages/unread-counts", who.token).json(); };
  EXPECT_EQ(unread(g.alice), (Json{{"unreadCounts", {{session, 3}}}}));  // one's own do not count
  EXPECT_EQ(unread(g.carol), (Json{{"unreadCounts", {{session, 4}}}}));
  Reply read = g.server.request("POST", "/group-messages/mark-read", g.carol.token, Json{{"sessionId", session}});
  EXPECT_EQ(read.status, 200);
  EXPECT_TRUE(read.json().is_object());
  EXPECT_EQ(unread(g.carol), (Json{{"unreadCounts", Json::object()}}));
  EXPECT_EQ(g.server.request("POST", "/group-messages/mark-read", g.carol.token, Json{{"sessionId", "nope"}}).status, 404);
}

TEST(Groups, LeavingTellsTheOthersAndTheLastOneOutEndsTheSession) {
  Group g;
  std::string session = g.create_and_join();
  ASSERT_EQ(g.server.request("POST", "/group-sessions/leave", g.bob.token, Json{{"sessionId", session}}).status, 200);
  for (Socket* s : {g.a.get(), g.c.get()}) {
    Json left = s->next("GROUP_PARTICIPANT_LEFT");
    EXPECT_EQ(left["userId"], g.bob.id);
    EXPECT_EQ(left["reason"], "left");
  }
  EXPECT_TRUE(g.sessions(g.bob).empty());
  EXPECT_EQ(g.sessions(g.alice)[0]["participantCount"], 2);
  // The frame that follows the REST leave is a harmless repeat; a second REST leave is refused.
  g.b->send("LEAVE_GROUP_SESSION", {{"sessionId", session}});
  EXPECT_EQ(g.server.request("POST", "/group-sessions/leave", g.bob.token, Json{{"sessionId", session}}).status, 404);

  g.c->send("LEAVE_GROUP_SESSION", {{"sessionId", session}});
  EXPECT_EQ(g.a->next("GROUP_PARTICIPANT_LEFT")["userId"], g.carol.id);
  g.server.request("POST", "/group-sessions/leave", g.alice.token, Json{{"sessionId", session}});
  EXPECT_TRUE(g.sessions(g.alice).empty());
  auto ended = g.server.app().db.prepare("SELECT ended_at IS NOT NULL FROM group_sessions WHERE id = ?");
  ASSERT_TRUE(ended.bind(1, session).step());
  EXPECT_EQ(ended.integer(0), 1);
  EXPECT_EQ(count_rows(g.server.app(), "group_sessions"), 1);  // history is kept
  EXPECT_EQ(g.server.sent_to(g.bob.id, "GROUP_PARTICIPANT_LEFT").size(), 0u);
}

TEST(Groups, TheSameMembersReuseASessionAndNonBuddiesAreDropped) {
  Group g;
  Account stranger = g.server.signup("stranger");
  std::string session = g.create_and_join();
  g.a->send("CREATE_GROUP_SESSION", {{"inviteUserIds", {g.carol.id, g.bob.id, g.bob.id, stranger.id, g.alice.id, "x"}}});
  Json again = g.a->next("GROUP_SESSION_CREATED");
  EXPECT_EQ(again["sessionId"], session);
  EXPECT_TRUE(again["reused"]);
  EXPECT_EQ(g.server.sent_to(g.bob.id, "GROUP_INVITE").size(), 1u);  // nobody is pending any more

  // Only non-buddies: nothing at all.
  g.a->send("CREATE_GROUP_SESSION", {{"inviteUserIds", {stranger.id}}});
  g.a->send("CREATE_GROUP_SESSION", {{"inviteUserIds", "everyone"}});
  g.a->send("CREATE_GROUP_SESSION", {{"inviteUserIds", {g.bob.id}}});
  Json pair = g.a->next("GROUP_SESSION_CREATED");
  EXPECT_FALSE(pair["reused"]);
  EXPECT_EQ(pair["participants"].size(), 2u);
  EXPECT_EQ(count_rows(g.server.app(), "group_sessions"), 2);
  EXPECT_TRUE(g.server.sent_to(stranger.id, "GROUP_INVITE").empty());
}

TEST(Groups, AMembersLastDisconnectIsAnnouncedAndTheNextJoinBringsThemBack) {
  Group g;
  std::string session = g.create_and_join();
  // Bob and carol are no buddies: their presence reaches each other through the group.
  auto about = [&](const Account& to, const Account& who) {
    size_t n = 0;
    for (const Json& update : g.server.sent_to(to.id, "PRESENCE_UPDATE")) n += update["userId"] == who.id;
    return n;
  };
  EXPECT_GE(about(g.bob, g.carol), 1u);
  EXPECT_GE(about(g.carol, g.bob), 1u);
  g.c->close();
  Json gone = g.a->next("GROUP_PARTICIPANT_LEFT");
  EXPECT_EQ(gone["userId"], g.carol.id);
  EXPECT_EQ(gone["reason"], "disconnected");
  EXPECT_EQ(g.sessions(g.alice)[0]["participantCount"], 3);  // still a member

  auto c = g.server.online(g.carol);
  EXPECT_EQ(g.server.sent_to(g.alice.id, "GROUP_PARTICIPANT_JOINED").size(), 2u);  // not on HELLO alone
  c->send("JOIN_GROUP_SESSION", {{"sessionId", session}});
  EXPECT_EQ(g.a->next("GROUP_PARTICIPANT_JOINED")["userId"], g.carol.id);

  // Group members who are not buddies see each other's pictures and presence.
  EXPECT_EQ(g.server.request("GET", "/users/" + std::to_string(g.carol.id) + "/avatar", g.bob.token).status, 200);
  g.server.request("PUT", "/me/avatar/default", g.carol.token, Json{{"id", "sun"}});
  EXPECT_EQ(g.b->next("PRESENCE_UPDATE", "avatarVersion", 2)["userId"], g.carol.id);
}

}  // namespace
}  // namespace olva::test
