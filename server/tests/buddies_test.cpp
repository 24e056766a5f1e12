// Buddy requests both ways, accept and decline, presence of buddies, and the frames that follow.
#include <gtest/gtest.h>

#include "harness.h"

namespace olva::test {
namespace {

std::string digits_of(const std::string& im_id) {
  std::string digits;
  for (char c : im_id)
    if (c != ' ') digits += c;
  return digits;
}

TEST(Buddies, RequestShowsBothWaysAndAcceptMakesBuddiesOfBoth) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob");
  auto bob_socket = server.online(bob);
  bob_socket->send("PRESENCE_REPORT", {{"state", "online"}, {"note", ""}, {"nowPlaying", ""}});
  bob_socket->next("PRESENCE_UPDATE");  // the report is in before the accept below

  // Typed without blanks, the number still finds bob.
  ASSERT_EQ(server.request("POST", "/buddies/request", alice.token, Json{{"imId", digits_of(bob.im_id)}}).status, 200);
  bob_socket->next("BUDDY_ADDED");
  Json outgoing = server.request("GET", "/buddies/pending", alice.token).json();
  Json incoming = server.request("GET", "/buddies/pending", bob.token).json();
  ASSERT_EQ(outgoing.size(), 1u);
  EXPECT_EQ(outgoing[0], (Json{{"userId", bob.id}, {"imId", bob.im_id}, {"displayName", "bob"}, {"requestDirection", "outgoing"}}));
  EXPECT_EQ(incoming[0]["userId"], alice.id);
  EXPECT_EQ(incoming[0]["requestDirection"], "incoming");
  // Asking twice is harmless.
  EXPECT_EQ(server.request("POST", "/buddies/request", alice.token, Json{{"imId", bob.im_id}}).status, 200);
  EXPECT_EQ(server.request("GET", "/buddies/pending", bob.token).json().size(), 1u);

  auto alice_socket = server.online(alice);
  ASSERT_EQ(server.request("POST", "/buddies/accept", bob.token, Json{{"fromUserId", alice.id}}).status, 200);
  alice_socket->next("BUDDY_ADDED");
  // The new buddy's presence comes along, since a list refresh does not reload presence.
  Json presence = alice_socket->next("PRESENCE_UPDATE", "userId", bob.id);
  EXPECT_EQ(presence["state"], "online");
  EXPECT_EQ(server.request("GET", "/buddies", alice.token).json(),
            (Json::array({{{"userId", bob.id}, {"imId", bob.im_id}, {"displayName", "bob"}}})));
  EXPECT_EQ(server.request("GET", "/buddies", bob.token).json()[0]["userId"], alice.id);
  EXPECT_TRUE(server.request("GET", "/buddies/pending", alice.token).json().empty());
  EXPECT_TRUE(server.request("GET", "/buddies/pending", bob.token).json().empty());
}

TEST(Buddies, MutualRequestsBecomeBuddiesAndDeclineDropsTheRequest) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob"), carol = server.signup("carol");
  server.request("POST", "/buddies/request", alice.token, Json{{"imId", bob.im_id}});
  server.request("POST", "/buddies/request", bob.token, Json{{"imId", alice.im_id}});
  EXPECT_EQ(server.request("GET", "/buddies", alice.token).json().size(), 1u);

  auto carol_socket = server.online(carol);
  server.request("POST", "/buddies/request", carol.token, Json{{"imId", alice.im_id}});
  ASSERT_EQ(server.request("POST", "/buddies/decline", alice.token, Json{{"fromUserId", carol.id}}).status, 200);
  EXPECT_EQ(server.sent_to(carol.id, "BUDDY_ADDED").size(), 2u);  // her request, then the decline
  EXPECT_TRUE(server.request("GET", "/buddies/pending", carol.token).json().empty());
  EXPECT_EQ(server.request("GET", "/buddies", carol.token).json().size(), 0u);
}

TEST(Buddies, Refusals) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob"), carol = server.signup("carol");
  server.befriend(alice, bob);
  std::string nobody = alice.im_id == "999 999 999" ? "999 999 998" : "999 999 999";
  struct Case {
    const char* path;
    Json body;
    int status;
    const char* text;
  } cases[] = {
      {"/buddies/request", {{"imId", alice.im_id}}, 400, "You cannot add yourself."},
      {"/buddies/request", {{"imId", bob.im_id}}, 409, "You are already buddies."},
      {"/buddies/request", {{"imId", nobody}}, 404, "No user has that number."},
      {"/buddies/request", {{"imId", "12 34"}}, 400, "Enter the nine digits of your buddy's number."},
      {"/buddies/request", {{"imId", "483-921-774"}}, 400, "Enter the nine digits of your buddy's number."},
      {"/buddies/request", {{"imId", 483921774}}, 400, "imId must be a text."},
      {"/buddies/accept", {{"fromUserId", carol.id}}, 404, "There is no such buddy request."},
      {"/buddies/accept", {{"fromUserId", std::to_string(carol.id)}}, 400, "fromUserId must be a positive whole number."},
      {"/buddies/decline", {{"fromUserId", carol.id}}, 404, "There is no such buddy request."},
      {"/buddies/decline", Json::object(), 400, "fromUserId must be a positive whole number."},
  };
  for (const Case& c : cases) {
    Reply reply = server.request("POST", c.path, alice.token, c.body);
    EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(reply.body, c.text) << c.path << " " << c.body;
  }
  EXPECT_EQ(count_rows(server.app(), "buddy_requests"), 0);
  EXPECT_EQ(count_rows(server.app(), "buddies"), 2);
}

TEST(Buddies, PresenceAllListsEveryBuddyOfflineOnesIncluded) {
  TestServer server;
  Account alice = server.signup("alice"), bob = server.signup("bob"), carol = server.signup("carol"), dave = server.signup("dave");
  server.befriend(alice, bob);
  server.befriend(alice, carol);
  auto bob_socket = server.online(bob);
  bob_socket->send("PRESENCE_REPORT", {{"state", "away"}, {"note", "lunch"}, {"nowPlaying", "song"}});
  bob_socket->next("PRESENCE_UPDATE");  // a user watches its own presence too

  Json all = server.request("GET", "/presence/all", alice.token).json();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (Json{{"userId", bob.id}, {"state", "away"}, {"note", "lunch"}, {"nowPlaying", "song"},
                          {"avatarVersion", 1}, {"device", "desktop"}}));
  EXPECT_EQ(all[1], (Json{{"userId", carol.id}, {"state", "offline"}, {"note", ""}, {"nowPlaying", ""},
                          {"avatarVersion", 1}, {"device", ""}}));
  (void)dave;
}

}  // namespace
}  // namespace olva::test
