// One-to-one messages over REST: send, history pages, unread counts and mark-read; attachments.
#include <gtest/gtest.h>

#include "harness.h"

namespace olva::test {
namespace {

struct Pair {
  TestServer server;
  Account alice = server.signup("alice");
  Account bob = server.signup("bob");
  Pair() { server.befriend(alice, bob); }

  std::string send(const Account& from, const Account& to, const std::string& body, Json attachments = Json::array()) {
    Reply reply = server.request("POST", "/messages", from.token,
                                 Json{{"toUserId", to.id}, {"body", body}, {"attachments", attachments}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().value("msgId", "");
  }
  Json history(const Account& viewer, const Account& buddy, const std::string& query) {
    return server.request("GET", "/messages/history?buddyId=" + std::to_string(buddy.id) + query, viewer.token).json();
  }
};

std::vector<std::string> bodies(const Json& page) {
  std::vector<std::string> out;
  for (const Json& message : page["messages"]) out.push_back(message["body"]);
  return out;
}

TEST(Messages, HistoryPagesBackwardsFromBeforeInAscendingOrder) {
  Pair p;
  std::vector<std::string> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(p.send(i % 2 ? p.bob : p.alice, i % 2 ? p.alice : p.bob, "m" + std::to_string(i)));

  Json newest = p.history(p.alice, p.bob, "&limit=3");
  EXPECT_EQ(bodies(newest), (std::vector<std::string>{"m4", "m5", "m6"}));
  EXPECT_TRUE(newest["hasMore"]);
  EXPECT_EQ(newest["messages"][0]["id"], ids[4]);
  EXPECT_EQ(newest["messages"][1]["fromUserId"], p.bob.id);
  EXPECT_TRUE(newest["messages"][0]["attachments"].empty());

  Json earlier = p.history(p.alice, p.bob, "&limit=3&before=" + ids[4]);
  EXPECT_EQ(bodies(earlier), (std::vector<std::string>{"m1", "m2", "m3"}));
  EXPECT_TRUE(earlier["hasMore"]);
  Json oldest = p.history(p.bob, p.alice, "&limit=3&before=" + ids[1]);
  EXPECT_EQ(bodies(oldest), (std::vector<std::string>{"m0"}));
  EXPECT_FALSE(oldest["hasMore"]);
  EXPECT_EQ(bodies(p.history(p.alice, p.bob, "")).size(), 7u);

  // An id the server never issued (a client's placeholder) names no place: an empty last page.
  Json unknown = p.history(p.alice, p.bob, "&before=c_123");
  EXPECT_TRUE(unknown["messages"].empty());
  EXPECT_FALSE(unknown["hasMore"]);
}

// A client on this machine matches its sends by the second it sent in: the server's time of a message
// is never a second before that, also just after a second begins.
TEST(Messages, AMessagesTimeIsNeverBeforeTheSecondItWasSentIn) {
  Pair pair;
  for (int round = 0; round < 5; round++) {
    gint64 sent = g_get_real_time();
    // Just after a second begins, when a coarser clock still names the one before.
    while (sent % G_USEC_PER_SEC > 500 || sent % G_USEC_PER_SEC == 0) sent = g_get_real_time();
    Reply reply = pair.server.request("POST", "/messages", pair.alice.token,
                                      Json{{"toUserId", pair.bob.id}, {"body", "on the second"}, {"attachments", Json::array()}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_GE(reply.json().value("timestamp", int64_t{0}), sent / G_USEC_PER_SEC) << "round " << round;
  }
}

TEST(Messages, UnreadCountsOnlyTheBuddysMessagesUntilMarkedRead) {
  Pair p;
  Account carol = p.server.signup("carol");
  p.server.befriend(p.alice, carol);
  p.send(p.bob, p.alice, "one");
  p.send(p.bob, p.alice, "two");
  p.send(carol, p.alice, "three");
  p.send(p.alice, p.bob, "mine");

  Json counts = p.server.request("GET", "/messages/unread-counts", p.alice.token).json();
  EXPECT_EQ(counts, (Json{{"unreadCounts", {{std::to_string(p.bob.id), 2}, {std::to_string(carol.id), 1}}}}));

  Reply read = p.server.request("POST", "/messages/mark-read", p.alice.token, Json{{"buddyId", p.bob.id}});
  EXPECT_EQ(read.status, 200);
  EXPECT_TRUE(read.json().is_object());  // the client parses the reply as JSON
  counts = p.server.request("GET", "/messages/unread-counts", p.alice.token).json();
  EXPECT_EQ(counts, (Json{{"unreadCounts", {{std::to_string(carol.id), 1}}}}));
  EXPECT_EQ(p.server.request("GET", "/messages/unread-counts", p.bob.token).json()["unreadCounts"][std::to_string(p.alice.id)], 1);
}

TEST(Messages, RefusalsStoreNothing) {
  Pair p;
  Account stranger = p.server.signup("stranger");
  std::string foreign = p.server.upload(stranger.token, "x.png", "image/png", png_bytes()).json()["id"];
  std::string long_body(10001, 'a');
  struct Case {
    Json body;
    int status;
    const char* text;
  } cases[] = {
      {{{"toUserId", stranger.id}, {"body", "hi"}}, 404, "That user is not one of your buddies."},
      {{{"toUserId", p.alice.id}, {"body", "hi"}}, 404, "That user is not one of your buddies."},
      {{{"toUserId", 999999}, {"body", "hi"}}, 404, "That user is not one of your buddies."},
      {{{"toUserId", "2"}, {"body", "hi"}}, 400, "toUserId must be a positive whole number."},
      {{{"toUserId", p.bob.id}, {"body", "   "}, {"attachments", Json::array()}}, 400, "The message is empty."},
      {{{"toUserId", p.bob.id}, {"body", 5}}, 400, "body must be a text."},
      {{{"toUserId", p.bob.id}, {"body", long_body}}, 400, "The message is too long (10000 characters at most)."},
      {{{"toUserId", p.bob.id}, {"body", "hi"}, {"attachments", "x"}}, 400, "attachments must be a list."},
      {{{"toUserId", p.bob.id}, {"body", "hi"}, {"attachments", {{{"sha256", "ab"}}}}}, 400, "Each attachment needs its id."},
      {{{"toUserId", p.bob.id}, {"body", "hi"}, {"attachments", {{{"id", "nope"}}}}}, 400, "An attachment of this message was not uploaded by you."},
      {{{"toUserId", p.bob.id}, {"body", ""}, {"attachments", {{{"id", foreign}}}}}, 400, "An attachment of this message was not uploaded by you."},
  };
  for (const Case& c : cases) {
    Reply reply = p.server.request("POST", "/messages", p.alice.token, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump().substr(0, 80);
    EXPECT_EQ(reply.body, c.text) << c.body.dump().substr(0, 80);
  }
  EXPECT_EQ(count_rows(p.server.app(), "messages"), 0);
  EXPECT_EQ(p.server.request("GET", "/messages/history?buddyId=" + std::to_string(stranger.id), p.alice.token).status, 404);
  EXPECT_EQ(p.server.request("GET", "/messages/history?buddyId=abc", p.alice.token).status, 400);
  EXPECT_EQ(p.server.request("GET", "/messages/history?buddyId=" + std::to_string(p.bob.id) + "&limit=-1", p.alice.token).status, 400);
  EXPECT_EQ(p.server.request("POST", "/messages/mark-read", p.alice.token, Json{{"buddyId", stranger.id}}).status, 404);
}

TEST(Attachments, KeepTheNameTheSenderPickedAsTheFormEncodingCarriesIt) {
  Pair p;
  // The name as a browser writes it between the quotes of the part's Content-Disposition, and as stored.
  const std::pair<std::string, std::string> cases[] = {
      {"say %22hi%22.png", "say \"hi\".png"},
      {"back\\slash.png", "back\\slash.png"},
      {"ends in a backslash\\", "ends in a backslash\\"},
      {"100%25 and 50%.png", "100%25 and 50%.png"},
      {"line%0Abreak%0D.png", "linebreak.png"},
      {"../../secret/photo.png", "photo.png"},
      {"", "attachment"},
  };
  for (const auto& [sent, stored] : cases) {
    Reply uploaded = p.server.upload(p.alice.token, sent, "image/png", png_bytes());
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    EXPECT_EQ(uploaded.json()["filename"], stored) << sent;
  }
}

TEST(Attachments, ServerRecordsWinAndDownloadsAreForTheTwoPartiesOnly) {
  Pair p;
  Account carol = p.server.signup("carol");
  Reply uploaded = p.server.upload(p.alice.token, "../../secret/photo.png", "image/png", png_bytes());
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  Json record = uploaded.json();
  EXPECT_EQ(record["mime"], "image/png");
  EXPECT_EQ(record["filename"], "photo.png");
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, png_bytes().data(), png_bytes().size());
  EXPECT_EQ(record["sha256"], digest);
  std::string id = record["id"];

  // The uploader can fetch it at once, before any message names it; nobody else can.
  EXPECT_EQ(p.server.request("GET", "/attachments/" + id, p.alice.token).body, png_bytes());
  EXPECT_EQ(p.server.request("GET", "/attachments/" + id, p.bob.token).status, 404);

  auto bob_socket = p.server.online(p.bob);
  Json claimed = {{"id", id}, {"sha256", std::string(64, '0')}, {"mime", "text/html"}, {"filename", "evil.html"}};
  p.send(p.alice, p.bob, "", Json::array({claimed}));
  Json received = bob_socket->next("MSG_RECV");
  EXPECT_EQ(received["attachments"], Json::array({record}));
  EXPECT_EQ(p.history(p.bob, p.alice, "")["messages"][0]["attachments"], Json::array({record}));

  Reply download = p.server.request("GET", "/attachments/" + id, p.bob.token);
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.content_type, "image/png");
  EXPECT_EQ(download.body, png_bytes());
  EXPECT_EQ(p.server.request("GET", "/attachments/" + id, carol.token).status, 404);
  EXPECT_EQ(p.server.request("GET", "/attachments/unknown", p.alice.token).status, 404);

  // The same content twice is stored once.
  p.server.upload(p.alice.token, "again.png", "image/png", png_bytes());
  EXPECT_EQ(count_rows(p.server.app(), "blobs"), 1);
  EXPECT_EQ(count_rows(p.server.app(), "attachments"), 2);
}

TEST(Attachments, UploadRefusals) {
  Pair p;
  struct Case {
    const char* what;
    std::string type;
    std::string bytes;
    int status;
  } cases[] = {
      {"text posing as png", "image/png", "<html>hello</html>", 415},
      {"declared as text", "text/plain", png_bytes(), 415},
      {"empty", "image/png", "", 400},
  };
  for (const Case& c : cases) EXPECT_EQ(p.server.upload(p.alice.token, "f.png", c.type, c.bytes).status, c.status) << c.what;
  EXPECT_EQ(p.server.raw("POST", "/attachments", p.alice.token, "application/json", "{}").status, 415);
  EXPECT_EQ(p.server.raw("POST", "/attachments", p.alice.token, "multipart/form-data; boundary=x", "--x\r\n\r\nno\r\n--x--\r\n").status, 400);
  EXPECT_EQ(p.server.upload(p.alice.token, "big.png", "image/png", png_bytes() + std::string(11 * 1024 * 1024, 'a')).status, 413);
  EXPECT_EQ(count_rows(p.server.app(), "attachments"), 0);
  EXPECT_EQ(count_rows(p.server.app(), "blobs"), 0);
}

}  // namespace
}  // namespace olva::test
