#pragma once
// The good clients of a load run: each is a buddy of the next two round a ring, keeps one socket
// open, and posts its messages one after another, alternately to those two. Every MSG_RECV is
// checked on arrival (right socket, right sender, in order per pair) and counted, so that a loss,
// a copy or a stray shows at the end.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bench_client.h"

struct Tally {
  int sent = 0;           // posts answered 200 with a message id
  int failed = 0;         // posts answered otherwise
  int delivered = 0;      // messages that arrived at least once
  int lost = 0;           // accepted, never arrived
  int duplicated = 0;     // arrived more than once
  int out_of_order = 0;   // arrived before an earlier message of the same pair
  int misdirected = 0;    // arrived at a socket not the recipient's, or with the wrong sender
  int id_mismatch = 0;    // the frame's msgId is not the one the post answered
  int leaked = 0;         // frames about a watched stranger, or carrying its words
};

class Traffic {
 public:
  // Needs at least five users, so that the two buddies of each are distinct from every other pair.
  Traffic(Rest& rest, std::vector<User> users, int messages);
  ~Traffic();
  Traffic(const Traffic&) = delete;
  Traffic& operator=(const Traffic&) = delete;

  void befriend_all();
  // Opens every socket, says HELLO and reports presence; returns once each has its STATE_SYNC.
  void connect_all();
  // The first user starts a group with its two buddies; returns the session id.
  std::string start_group();
  // Frames naming any of these users, or holding `word`, count as leaked.
  void watch_for(std::set<int64_t> strangers, std::string word);

  void start();
  // Every post answered, and the fence that follows each sender's last message has arrived.
  bool done() const;
  // Posts answered plus messages arrived: grows while the run is alive.
  int progress() const { return answered_ + arrived_; }
  Tally tally() const;
  // Reads every pair's stored history back; returns a line per pair whose history is not exactly
  // the messages its sender had accepted, once each and in order.
  std::vector<std::string> history_faults();

  const User& user(size_t i) const { return peers_[i].user; }
  size_t size() const { return peers_.size(); }

 private:
  struct Peer {
    User user;
    SoupWebsocketConnection* socket = nullptr;
    bool synced = false;
    int next = 0;  // the next message to post
  };
  static void on_frame(SoupWebsocketConnection* socket, gint, GBytes* message, gpointer data);
  void received(size_t at, const Json& frame);
  void post_next(size_t sender);
  size_t recipient(size_t sender, int k) const { return (sender + 1 + static_cast<size_t>(k % 2)) % peers_.size(); }

  Rest& rest_;
  int messages_;
  std::vector<Peer> peers_;
  // Per sender and message: what the post answered, and what arrived.
  std::vector<std::vector<std::string>> posted_id_;
  std::vector<std::vector<std::string>> arrived_id_;
  std::vector<std::vector<int>> arrivals_;
  std::vector<std::vector<std::string>> fence_id_;  // per sender, per distance (1, 2)
  std::vector<std::vector<int>> last_arrived_;  // per recipient, per sender distance: last k seen
  int queued_ = 0;  // posts waiting for the loop
  int answered_ = 0;
  int failed_ = 0;
  int arrived_ = 0;
  int fences_accepted_ = 0;
  int fences_arrived_ = 0;
  int fences_answered_ = 0;
  int out_of_order_ = 0;
  int misdirected_ = 0;
  int leaked_ = 0;
  std::set<int64_t> strangers_;
  std::string stranger_word_;
  std::string group_;
};
