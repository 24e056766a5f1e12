#pragma once
// The benchmark's side of the wire: a child olva-server on a free port, blocking REST calls for
// set-up, and asynchronous sends and sockets for the measured part. All on the default main context.
#include <libsoup/soup.h>

#include <functional>
#include <string>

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
  // Starts a POST and calls `done` with the status once it is answered.
  void post_async(const std::string& path, const std::string& token, const Json& body, std::function<void(int)> done);
  SoupSession* session() { return session_; }

 private:
  std::string base_;
  SoupSession* session_;
};

// Turns the main loop until `done` holds.
void spin_until(const std::function<bool()>& done);
