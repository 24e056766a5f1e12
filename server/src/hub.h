#pragma once
// The live socket connections, grouped by the user each one said HELLO as, and the only place that
// writes frames to them. With the test hooks on it also keeps, per user, the frames sent and received.
#include <libsoup/soup.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "json.h"

namespace olva {

Json frame(const char* type, Json data = Json::object());

struct Connection {
  uint64_t id = 0;
  SoupWebsocketConnection* socket = nullptr;  // one reference, held for the connection's life
  int64_t user_id = 0;                        // 0 until a good HELLO
  guint hello_timer = 0;
  void* owner = nullptr;                      // what the socket's signal handlers work for
};

struct FrameLog {
  std::deque<Json> sent;
  std::deque<Json> received;
};

class Hub {
 public:
  explicit Hub(bool keep_frames) : keep_frames_(keep_frames) {}
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;
  ~Hub();

  Connection& add(SoupWebsocketConnection* socket);
  // Forgets a closed connection; returns the user it belonged to (0 if none).
  int64_t remove(uint64_t id);
  Connection* find(uint64_t id);
  void bind(Connection& connection, int64_t user_id);
  // Takes a connection out of its user's set while the socket finishes closing; returns the user.
  int64_t unbind(Connection& connection);

  bool online(int64_t user_id) const;
  size_t connection_count(int64_t user_id) const;

  void send(Connection& connection, const Json& frame);
  void send_to_user(int64_t user_id, const Json& frame);
  void send_to_users(const std::set<int64_t>& user_ids, const Json& frame);
  void close_user(int64_t user_id, int code, const std::string& reason);
  void close_all(int code, const std::string& reason);

  void record_received(int64_t user_id, const Json& frame);
  const FrameLog* frames_of(int64_t user_id) const;
  void clear_frames(int64_t user_id);

 private:
  void write(Connection& connection, const std::string& text);
  void record_sent(int64_t user_id, const Json& frame);

  bool keep_frames_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, std::unique_ptr<Connection>> connections_;
  std::map<int64_t, std::set<uint64_t>> by_user_;
  std::map<int64_t, FrameLog> frames_;
};

}  // namespace olva
