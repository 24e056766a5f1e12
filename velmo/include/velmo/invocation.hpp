// A command call from a page and the means to answer it, possibly later.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace velmo {

using Json = nlohmann::ordered_json;

// What a command answers: a JSON value, or an error text that rejects the page's promise.
struct Outcome {
  bool ok = true;
  Json value;
  std::string error;

  static Outcome success(Json value = nullptr) { return {true, std::move(value), {}}; }
  static Outcome failure(std::string error) { return {false, nullptr, std::move(error)}; }
};

// Where the answer goes (a script-message reply, a binary IPC response). Always run on the main loop.
using ReplySink = std::function<void(Outcome)>;

// Move-only: keep it (move it away) to answer asynchronously. Answered at most once; one taken and
// then dropped unanswered rejects, so the page's promise never hangs.
class Invocation {
 public:
  Invocation(std::string command, Json args, ReplySink sink);
  Invocation(Invocation&& other) noexcept;
  Invocation& operator=(Invocation&& other) noexcept;
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  ~Invocation();

  const std::string& command() const { return command_; }
  const Json& args() const { return args_; }

  void resolve(Json value = nullptr);
  void reject(std::string error);
  void answer(Outcome outcome);
  bool answered() const { return !sink_; }

 private:
  std::string command_;
  Json args_;
  ReplySink sink_;
};

}  // namespace velmo
