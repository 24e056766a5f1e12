#pragma once
// Clients that come and go while the load runs: each worker connects, says HELLO, waits for its
// STATE_SYNC, reports presence and nudges a buddy, then leaves, in turn with GOODBYE and a close,
// with a close and no code (as a forced reconnect does), or by cutting the socket without a close
// frame. Every other cycle it connects as one of the load's own users, a second connection beside
// the one that carries that user's messages.
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_client.h"

struct ChurnUser {
  User user;
  int64_t buddy = 0;  // whom it nudges
};

class Churn {
 public:
  Churn(Rest& rest, std::vector<ChurnUser> own, std::vector<ChurnUser> borrowed, int workers);
  ~Churn();
  Churn(const Churn&) = delete;
  Churn& operator=(const Churn&) = delete;

  void start();
  // Lets each worker finish its cycle and start no other; returns once all are idle.
  void stop();
  int cycles() const { return cycles_; }
  // Cycles whose HELLO got no STATE_SYNC before the socket went, or whose socket never opened.
  int refused() const { return refused_; }
  // A worker did not finish its cycle after stop().
  bool stuck() const { return stuck_; }

 private:
  struct Worker;
  void cycle(Worker& worker);
  void leave(Worker& worker);
  void finished(Worker& worker);

  Rest& rest_;
  std::vector<ChurnUser> own_;
  std::vector<ChurnUser> borrowed_;
  std::vector<std::unique_ptr<Worker>> workers_;
  bool stopping_ = false;
  bool stuck_ = false;
  int busy_ = 0;
  int cycles_ = 0;
  int refused_ = 0;
};
