// One user reaching for what belongs to others: another pair's messages and attachments, a group
// the user is not in (or has left), someone else's requests and invites, a token bent to name
// another user. Each is refused, nothing changes, and the owners keep their access.
#include <gtest/gtest.h>

#include "base64url.h"
#include "harness.h"

namespace olva::test {
namespace {

// Alice and bob are buddies, and so are alice and carol; mallory knows nobody. Alice has sent bob a
// picture and holds one more she never sent, has asked dave to be her buddy, and keeps an invite.
// The group of alice, bob and carol has one message, and carol has left it since.
struct World {
  TestServer server;
  Account alice = server.signup("alice");
  Account bob = server.signup("bob");
  Account carol = server.signup("carol");
  Account dave = server.signup("dave");
  Account mallory = server.signup("mallory");
  std::string sent_picture, kept_picture, message_id, group, invite;

  World() {
    server.befriend(alice, bob);
    server.befriend(alice, carol);
    sent_picture = server.upload(alice.token, "a.png", "image/png", png_bytes()).json()["id"];
    kept_picture = server.upload(alice.token, "b.jpg", "image/jpeg", jpeg_bytes()).json()["id"];
    message_id = server.request("POST", "/messages", alice.token,
                                Json{{"toUserId", bob.id}, {"body", "for bob"}, {"attachments", {{{"id", sent_picture}}}}})
                     .json()["msgId"];
    EXPECT_EQ(server.request("POST", "/buddies/request", alice.token, Json{{"imId", dave.im_id}}).status, 200);
    invite = server.request("POST", "/invites", alice.token).json()["code"];

    auto a = server.online(alice);
    a->send("CREATE_GROUP_SESSION", {{"inviteUserIds", {bob.id, carol.id}}});
    group = a->next("GROUP_SESSION_CREATED")["sessionId"];
    a->send("GROUP_MSG_SEND", {{"sessionId", group}, {"body", "for the group"}, {"clientMsgId", "c_1"}, {"attachments", Json::array()}});
    a->next("GROUP_MSG_RECV");
    EXPECT_EQ(server.request("POST", "/group-sessions/leave", carol.token, Json{{"sessionId", group}}).status, 200);
  }

  // Alice's token with its payload swapped for one naming `who`; the signature is alice's.
  std::string bent_token(const Account& who) const {
    size_t first = alice.token.find('.'), second = alice.token.find('.', first + 1);
    std::string payload = *base64url_decode(alice.token.substr(first + 1, second - first - 1));
    Json claims = Json::parse(payload);
    claims["sub"] = who.id;
    return alice.token.substr(0, first + 1) + base64url_encode(claims.dump()) + alice.token.substr(second);
  }
};

std::string id_of(const Account& account) { return std::to_string(account.id); }

TEST(CrossUser, EveryRequestForSomeoneElsesDataIsRefusedAndChangesNothing) {
  World w;
  struct Case {
    const char* what;
    std::string token, method, path;
    std::optional<Json> body;
    int status;
  };
  const Case cases[] = {
      {"a stranger reads a pair's history", w.mallory.token, "GET", "/messages/history?buddyId=" + id_of(w.alice), {}, 404},
      {"a stranger reads the other side of it", w.mallory.token, "GET", "/messages/history?buddyId=" + id_of(w.bob), {}, 404},
      {"a buddy of one reads the other's history", w.carol.token, "GET", "/messages/history?buddyId=" + id_of(w.bob), {}, 404},
      {"a stranger marks a pair read", w.mallory.token, "POST", "/messages/mark-read", Json{{"buddyId", w.alice.id}}, 404},
      {"a stranger downloads a sent picture", w.mallory.token, "GET", "/attachments/" + w.sent_picture, {}, 404},
      {"a third buddy downloads a sent picture", w.carol.token, "GET", "/attachments/" + w.sent_picture, {}, 404},
      {"a buddy downloads a picture never sent", w.bob.token, "GET", "/attachments/" + w.kept_picture, {}, 404},
      {"the recipient forwards a picture not uploaded", w.bob.token, "POST", "/messages",
       Json{{"toUserId", w.alice.id}, {"body", ""}, {"attachments", {{{"id", w.sent_picture}}}}}, 400},
      {"a buddy attaches someone's unsent picture", w.carol.token, "POST", "/messages",
       Json{{"toUserId", w.alice.id}, {"body", "mine"}, {"attachments", {{{"id", w.kept_picture}}}}}, 400},
      {"a stranger messages a user", w.mallory.token, "POST", "/messages",
       Json{{"toUserId", w.bob.id}, {"body", "hi"}, {"attachments", Json::array()}}, 404},
      {"a stranger reads a group's history", w.mallory.token, "GET", "/group-messages/history?sessionId=" + w.group, {}, 404},
      {"a former member reads the group's history", w.carol.token, "GET", "/group-messages/history?sessionId=" + w.group, {}, 404},
      {"a stranger marks a group read", w.mallory.token, "POST", "/group-messages/mark-read", Json{{"sessionId", w.group}}, 404},
      {"a stranger leaves a group", w.mallory.token, "POST", "/group-sessions/leave", Json{{"sessionId", w.group}}, 404},
      {"a stranger fetches a user's picture", w.mallory.token, "GET", "/users/" + id_of(w.alice) + "/avatar", {}, 404},
      {"a former member fetches a member's picture", w.carol.token, "GET", "/users/" + id_of(w.bob) + "/avatar", {}, 404},
      {"a third user accepts a request meant for another", w.carol.token, "POST", "/buddies/accept",
       Json{{"fromUserId", w.alice.id}}, 404},
      {"a third user declines it", w.mallory.token, "POST", "/buddies/decline", Json{{"fromUserId", w.alice.id}}, 404},
      {"a buddy revokes someone's invite", w.bob.token, "DELETE", "/invites?code=" + w.invite, {}, 404},
      {"a token bent to name a buddy", w.bent_token(w.bob), "GET", "/messages/history?buddyId=" + id_of(w.alice), {}, 401},
      {"a token bent to name a stranger", w.bent_token(w.mallory), "GET", "/me", {}, 401},
  };
  std::string before = snapshot(w.server);
  for (const Case& c : cases) {
    Reply reply = w.server.request(c.method, c.path, c.token, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8") << c.what;
    EXPECT_EQ(reply.body.find("for bob"), std::string::npos) << c.what;
  }
  EXPECT_EQ(snapshot(w.server), before);

  // A buddy's own history never holds another pair's lines, even when paged from one of them.
  Json carols = w.server.request("GET", "/messages/history?buddyId=" + id_of(w.alice), w.carol.token).json();
  EXPECT_EQ(carols, (Json{{"messages", Json::array()}, {"hasMore", false}}));
  Json paged = w.server.request("GET", "/messages/history?buddyId=" + id_of(w.alice) + "&before=" + w.message_id, w.carol.token).json();
  EXPECT_EQ(paged, (Json{{"messages", Json::array()}, {"hasMore", false}}));

  // The owners still have it all.
  EXPECT_EQ(w.server.request("GET", "/attachments/" + w.sent_picture, w.bob.token).status, 200);
  EXPECT_EQ(w.server.request("GET", "/attachments/" + w.kept_picture, w.alice.token).status, 200);
  EXPECT_EQ(w.server.request("GET", "/messages/unread-counts", w.bob.token).json()["unreadCounts"][id_of(w.alice)], 1);
  Json group = w.server.request("GET", "/group-messages/history?sessionId=" + w.group, w.bob.token).json();
  ASSERT_EQ(group["messages"].size(), 1u);
  EXPECT_EQ(group["messages"][0]["body"], "for the group");
  EXPECT_EQ(w.server.request("GET", "/buddies/pending", w.dave.token).json()[0]["userId"], w.alice.id);
  Json invites = w.server.request("GET", "/invites", w.alice.token).json()["invites"];
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_FALSE(invites[0].contains("usedAt") && !invites[0]["usedAt"].is_null());
}

// Frames that name a group the sender is not in, or a message sent to somebody else: the members
// hear nothing of them and the group stays as it was.
TEST(CrossUser, FramesNamingOthersGroupsAndMessagesAreIgnored) {
  World w;
  Account eve = w.server.signup("eve");
  w.server.befriend(w.mallory, eve);
  auto a = w.server.online(w.alice);
  auto b = w.server.online(w.bob);
  auto e = w.server.online(eve);
  auto m = w.server.online(w.mallory);
  auto c = w.server.online(w.carol);  // a former member, as pushy as a stranger
  std::string before = snapshot(w.server);
  w.server.app().hub.clear_frames(w.alice.id);
  w.server.app().hub.clear_frames(w.bob.id);

  const std::pair<std::string, Json> frames[] = {
      {"GROUP_MSG_SEND", {{"sessionId", w.group}, {"body", "pwned"}, {"clientMsgId", "c_x"}, {"attachments", Json::array()}}},
      {"RENAME_GROUP_SESSION", {{"sessionId", w.group}, {"name", "pwned"}}},
      {"JOIN_GROUP_SESSION", {{"sessionId", w.group}}},
      {"LEAVE_GROUP_SESSION", {{"sessionId", w.group}}},
      {"CREATE_GROUP_SESSION", {{"inviteUserIds", {w.bob.id, w.dave.id}}}},
      {"MSG_ACK", {{"msgId", w.message_id}}},
      {"TYPING", {{"toUserId", w.bob.id}, {"isTyping", true}}},
      {"NUDGE", {{"toUserId", w.bob.id}}},
  };
  for (Socket* intruder : {m.get(), c.get()})
    for (const auto& [type, data] : frames) intruder->send(type, data);
  // Frames of one connection are handled in order: once these arrive, so has everything above.
  m->send("NUDGE", {{"toUserId", eve.id}});
  e->next("NUDGE_RECV");
  c->send("NUDGE", {{"toUserId", w.alice.id}});
  a->next("NUDGE_RECV", "fromUserId", w.carol.id);

  EXPECT_EQ(snapshot(w.server), before);
  auto row = w.server.app().db.prepare("SELECT delivered_at IS NULL FROM messages WHERE id = ?");
  ASSERT_TRUE(row.bind(1, w.message_id).step());
  EXPECT_EQ(row.integer(0), 1) << "an ack from someone else marked bob's message delivered";
  // Nothing reached the members about mallory, and nothing reached bob about carol, who is no
  // longer in a group with him; alice hears only her buddy carol's nudge and presence.
  auto heard = [&](const Account& member, const Account& about) {
    std::vector<std::string> frames;
    if (const FrameLog* log = w.server.app().hub.frames_of(member.id))
      for (const Json& sent : log->sent)
        if (sent.dump().find("pwned") != std::string::npos || sent["data"].value("fromUserId", Json()) == about.id ||
            sent["data"].value("userId", Json()) == about.id)
          frames.push_back(sent["type"]);
    return frames;
  };
  EXPECT_EQ(heard(w.alice, w.mallory), std::vector<std::string>{});
  EXPECT_EQ(heard(w.bob, w.mallory), std::vector<std::string>{});
  EXPECT_EQ(heard(w.bob, w.carol), std::vector<std::string>{});
  EXPECT_EQ(heard(w.alice, w.carol), std::vector<std::string>{"NUDGE_RECV"});
  EXPECT_TRUE(w.server.sent_to(w.mallory.id, "GROUP_SESSION_JOINED").empty());
  EXPECT_TRUE(w.server.sent_to(w.carol.id, "GROUP_SESSION_JOINED").empty());

  // The members carry on as before.
  b->send("GROUP_MSG_SEND", {{"sessionId", w.group}, {"body", "still here"}, {"clientMsgId", "c_2"}, {"attachments", Json::array()}});
  EXPECT_EQ(a->next("GROUP_MSG_RECV")["body"], "still here");
  Json listed = w.server.request("GET", "/group-sessions", w.alice.token).json();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "");
  EXPECT_EQ(listed[0]["participantCount"], 2);
}

}  // namespace
}  // namespace olva::test
