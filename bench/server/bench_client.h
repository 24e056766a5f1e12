#pragma once
// The benchmark's side of the wire: a child olva-server on a free port, blocking REST calls for
// set-up, and asynchronous sends and sockets for the measured part. All on the default main context.
#include <libsoup/soup.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

class ChildServer {
 public:
  explicit ChildServer(const std::string& binary);
  ~ChildServer();
  const std::string& base() const { return base_; }
  std::string invite();

 private:
  std::string binary_;
  std::string data_dir_;
  GSubprocess* child_ = nullptr;
  std::string base_;
};

class Rest {
 public:
  // At most `connections` HTTP connections: a request beyond waits for a free one.
  Rest(std::string base, int connections);
  ~Rest();
  // Blocks until the answer is in; the reply parsed as JSON (null when the body is not JSON).
  Json call(const char* method, const std::string& path, const std::string& token, const Json* body, int* status = nullptr);
  // Starts a POST and calls `done` with the status and the reply (null when not JSON) once it is answered.
  using Answer = std::function<void(int status, const Json& reply)>;
  void post_async(const std::string& path, const std::string& token, const Json& body, Answer done);
  // Any request, with the body as it stands (none when `body` is null).
  void send_async(const char* method, const std::string& path, const std::string& token, const std::string* body,
                  const char* content_type, Answer done);
  SoupSession* session() { return session_; }
  const std::string& base() const { return base_; }

 private:
  std::string base_;
  SoupSession* session_;
};

// Turns the main loop until `done` holds.
void spin_until(const std::function<bool()>& done);
// The same, giving up (and answering false) once `progress` has not changed for `idle_seconds`.
bool spin_until(const std::function<bool()>& done, const std::function<int()>& progress, int idle_seconds);

// Runs `call` from a C callback: an exception must not cross into GLib, so it ends the program
// with its message instead.
void guarded(const std::function<void()>& call);
// Runs `call` from the main loop, at the priority of socket events so that a busy loop cannot
// starve it the way it can starve idle callbacks.
void later(std::function<void()> call);
// Drops a reference from the loop: for an object that may be in the middle of emitting a signal.
void unref_later(gpointer object);

struct User {
  int64_t id = 0;
  std::string token;
  std::string im_id;
};

// Registers `count` users; each but the first signs up with a code its predecessor made, the
// first with one from the command line's `invite`.
std::vector<User> sign_up(ChildServer& server, Rest& rest, int count);
void befriend(Rest& rest, const User& a, const User& b);

// Opens a socket to the server's /ws and calls `done` with it (null when it did not connect).
void open_socket(Rest& rest, std::function<void(SoupWebsocketConnection*)> done);
// Opens `count` sockets at once and waits for all of them.
std::vector<SoupWebsocketConnection*> open_sockets(Rest& rest, size_t count);
void send_frame(SoupWebsocketConnection* socket, const char* type, const Json& data = Json::object());
// Calls `handler` with every text frame, parsed (null when not JSON), until the handler is
// disconnected with the id returned; the handler goes with its connection.
// A frame's `type`, or "" when it has none that is text.
std::string type_of(const Json& frame);
using FrameHandler = std::function<void(SoupWebsocketConnection* socket, const Json& frame, const std::string& text)>;
gulong on_frames(SoupWebsocketConnection* socket, FrameHandler handler);
using CloseHandler = std::function<void(SoupWebsocketConnection* socket)>;
gulong on_closed(SoupWebsocketConnection* socket, CloseHandler handler);
