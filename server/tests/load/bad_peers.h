#pragma once
// Two strangers to the load who keep pushing while it runs: malformed and misdirected frames,
// frames naming the victims' group and users, an oversized frame, a HELLO with a token bent to
// name a victim, frames before HELLO, and REST requests that are malformed, oversized (declared and
// chunked), aimed at the victims' pair or group, or not HTTP at all. Each is checked to be refused
// the way the server's contract says; whether anything leaked to the victims is the traffic's to see.
#include <functional>
#include <string>
#include <vector>

#include "bench_client.h"

struct Target {
  User victim;        // a load user in the group
  std::string group;  // the victims' group session
};

class BadPeers {
 public:
  // `attackers` are two users who are buddies of each other and of nobody in the load.
  BadPeers(Rest& rest, std::vector<User> attackers, Target target);
  ~BadPeers();
  BadPeers(const BadPeers&) = delete;
  BadPeers& operator=(const BadPeers&) = delete;

  // Opens the attackers' sockets; returns once both are signed in.
  void connect();
  void start();
  // Lets the round in hand finish; returns once it has.
  void stop();

  // Every kind of attempt has been made and answered at least once: they go round in table order.
  bool went_round() const { return answered_ >= actions().size(); }
  int tried() const { return tried_; }
  int refused() const { return refused_; }
  // A line for each attempt that was not refused as it should have been.
  const std::vector<std::string>& faults() const { return faults_; }
  // The word every attacker's text carries, for the victims' side to look for.
  static constexpr const char* kWord = "intruder";

 private:
  using Done = std::function<void(bool refused, const std::string& detail)>;
  struct Action {
    const char* name;
    std::function<void(BadPeers&, Done)> run;
  };
  static const std::vector<Action>& actions();
  void step();
  void expect_status(const char* method, const std::string& path, const std::string& token, const std::string* body,
                     int status, Done done);
  // Sends the frames on a fresh socket and waits for the server to close it: with 1008 "bad token"
  // for a refused sign-in (`auth`), otherwise with anything that does not sign the client out.
  void expect_close(std::vector<std::string> frames, bool auth, Done done);
  void bad_frames(Done done);
  void before_hello(Done done);
  std::string raw_http(const std::string& request);
  std::string bent_token() const;

  Rest& rest_;
  std::vector<User> attackers_;
  Target target_;
  std::vector<SoupWebsocketConnection*> sockets_;
  std::vector<gulong> handlers_;
  size_t synced_ = 0;
  std::function<void()> on_nudge_;
  size_t next_ = 0;
  size_t answered_ = 0;
  bool running_ = false;
  bool stopping_ = false;
  int tried_ = 0;
  int refused_ = 0;
  std::vector<std::string> faults_;
};
