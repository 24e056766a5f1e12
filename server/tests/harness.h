#pragma once
// A real server on a free loopback port, in this process, driven by libsoup's own client and
// WebSocket over real sockets. Everything runs on the default main context; the helpers turn the
// loop until their answer is in.
#include <libsoup/soup.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "json.h"
#include "server.h"

namespace olva::test {

using olva::Json;

// Turns the main loop until `done` holds; fails the test if that takes unreasonably long.
bool run_until(const std::function<bool()>& done);

// A small real PNG and the first bytes of a JPEG, enough for the server's content check.
std::string png_bytes();
std::string jpeg_bytes();
int64_t count_rows(App& app, const std::string& table);

class TestServer;
// What the server holds, in one comparable text: the row count of every table and the user fields
// a request could change.
std::string snapshot(TestServer& server);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Reply {
  int status = 0;
  uint64_t connection_id = 0;
  std::string body;
  std::string content_type;
  std::string header(const std::string& name) const;
  Json json() const { return Json::parse(body, nullptr, false); }
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Account {
  int64_t id = 0;
  std::string token;
  std::string email;
  std::string password;
  std::string name;
  std::string im_id;
};

class Socket;

class TestServer {
 public:
  explicit TestServer(bool test_hooks = true);
  ~TestServer();

  // Stops the server and starts another on the same data folder (and port).
  void restart();
  App& app() { return server_->app(); }
  const std::string& base() const { return base_; }
  const std::string& data_dir() const { return dir_.path(); }

  Reply request(const std::string& method, const std::string& path, const std::string& token = "",
                const std::optional<Json>& body = std::nullopt);
  Reply raw(const std::string& method, const std::string& path, const std::string& token,
            const std::string& content_type, const std::string& body,
            const std::vector<std::pair<std::string, std::string>>& headers = {});

  // POST /attachments with one part "file".
  Reply upload(const std::string& token, const std::string& filename, const std::string& type, const std::string& bytes);

  std::string invite();
  Account signup(const std::string& name);
  void befriend(Account& a, Account& b);
  std::unique_ptr<Socket> connect();
  // HELLO, then waits for the STATE_SYNC that answers it.
  std::unique_ptr<Socket> online(const Account& account);

  // The frames the server recorded as sent to a user (test hooks on).
  std::vector<Json> sent_to(int64_t user_id, const std::string& type);

 private:
  void start(int port);
  TempDir dir_;
  bool test_hooks_;
  std::unique_ptr<Server> server_;
  std::string base_;
  SoupSession* session_;
};

class Socket {
 public:
  explicit Socket(SoupWebsocketConnection* connection);
  ~Socket();
  void send(const std::string& type, const Json& data = Json::object());
  void send_text(const std::string& text);
  // The next frame of this type; skips and drops frames of other types before it.
  Json next(const std::string& type);
  // The next frame of this type whose data has `key` equal to `value`.
  Json next(const std::string& type, const char* key, const Json& value);
  // Every frame received so far and not yet taken.
  std::deque<Json>& inbox() { return inbox_; }
  bool wait_closed();
  int close_code() const { return close_code_; }
  const std::string& close_reason() const { return close_reason_; }
  void close();

 private:
  SoupWebsocketConnection* connection_;
  std::deque<Json> inbox_;
  bool closed_ = false;
  int close_code_ = 0;
  std::string close_reason_;
};

}  // namespace olva::test
