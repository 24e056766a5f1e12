// olva-server as a child process under load over loopback: many clients posting one-to-one
// messages while others connect and disconnect and two strangers push bad frames and requests.
// Every accepted message must arrive exactly once, at its recipient, in order per pair, and be
// stored once; nothing of the strangers' may reach anybody. The size comes from the environment:
//   OLVA_LOAD_CLIENTS (50), OLVA_LOAD_MESSAGES per client (20), OLVA_LOAD_CHURN workers (4).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bad_peers.h"
#include "churn.h"
#include "traffic.h"

namespace {

int setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

TEST(ServerLoad, EveryMessageArrivesOnceInOrderWhileOthersComeAndGoAndStrangersPush) {
  const int clients = std::max(5, setting("OLVA_LOAD_CLIENTS", 50));
  const int messages = setting("OLVA_LOAD_MESSAGES", 20);
  const int churners = setting("OLVA_LOAD_CHURN", 4);
  auto started = std::chrono::steady_clock::now();

  ChildServer server(OLVA_SERVER_BIN);
  // A connection for each client, as each would have its own: a queue of waiting posts costs the
  // client session more than the server takes to answer them.
  Rest rest(server.base(), clients);
  std::vector<User> users = sign_up(server, rest, clients + churners + 2);
  std::vector<User> load(users.begin(), users.begin() + clients);
  std::vector<User> attackers(users.end() - 2, users.end());

  Traffic traffic(rest, load, messages);
  traffic.befriend_all();
  std::vector<ChurnUser> own, borrowed;
  for (int c = 0; c < churners; ++c) {
    const User& buddy = load[static_cast<size_t>(c * clients / churners)];
    befriend(rest, users[static_cast<size_t>(clients + c)], buddy);
    own.push_back({users[static_cast<size_t>(clients + c)], buddy.id});
  }
  for (int i = 0; i < clients; ++i) borrowed.push_back({load[static_cast<size_t>(i)], load[static_cast<size_t>((i + 1) % clients)].id});
  befriend(rest, attackers[0], attackers[1]);

  traffic.connect_all();
  std::string group = traffic.start_group();
  traffic.watch_for({attackers[0].id, attackers[1].id}, BadPeers::kWord);
  // Each crowd has its own HTTP session, as separate programs would: none waits for another's connections.
  Rest bad_rest(server.base(), 8), churn_rest(server.base(), 64);
  BadPeers bad(bad_rest, attackers, {load[0], group});
  bad.connect();
  Churn churn(churn_rest, own, borrowed, churners);

  auto load_started = std::chrono::steady_clock::now();
  churn.start();
  bad.start();
  traffic.start();
  // A bound for a broken run, not a measurement: the run ends when everything is in.
  bool finished = spin_until([&] { return traffic.done() && bad.went_round(); },
                             [&] { return traffic.progress() + bad.tried(); }, 30);
  churn.stop();
  bad.stop();
  double load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - load_started).count();

  Tally t = traffic.tally();
  EXPECT_TRUE(finished) << "the run stalled";
  EXPECT_EQ(t.sent, clients * messages);
  EXPECT_EQ(t.failed, 0);
  EXPECT_EQ(t.delivered, t.sent);
  EXPECT_EQ(t.lost, 0);
  EXPECT_EQ(t.duplicated, 0);
  EXPECT_EQ(t.out_of_order, 0);
  EXPECT_EQ(t.misdirected, 0);
  EXPECT_EQ(t.id_mismatch, 0);
  EXPECT_EQ(t.leaked, 0);
  EXPECT_EQ(traffic.history_faults(), std::vector<std::string>{});
  EXPECT_GT(churn.cycles(), 0);
  EXPECT_EQ(churn.refused(), 0);
  EXPECT_FALSE(churn.stuck());
  EXPECT_GT(bad.tried(), 0);
  EXPECT_EQ(bad.refused(), bad.tried());
  EXPECT_EQ(bad.faults(), std::vector<std::string>{});

  // The victims' group is as its creator left it: no name, three members, no message.
  Json sessions = rest.call("GET", "/group-sessions", load[0].token, nullptr);
  ASSERT_TRUE(sessions.is_array());
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["name"], "");
  EXPECT_EQ(sessions[0]["participantCount"], 3);
  EXPECT_EQ(rest.call("GET", "/group-messages/history?sessionId=" + group, load[1].token, nullptr)["messages"], Json::array());

  double total_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("load: %d clients x %d messages, %d churn workers (%d cycles); sent %d, delivered %d, lost %d, "
              "duplicated %d; %d bad frames and requests tried, %d refused; load %.1f s, total %.1f s\n",
              clients, messages, churners, churn.cycles(), t.sent, t.delivered, t.lost, t.duplicated, bad.tried(),
              bad.refused(), load_seconds, total_seconds);
}

}  // namespace
