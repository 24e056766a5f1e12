// The IPC entry: deciding a page's call (application command, grant refusal, service command) and
// running it. No GTK here: the caller's labels and locality come from the view the call arrived on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial_worker.hpp"
#include "velmo/builder.hpp"
#include "velmo/context.hpp"
#include "velmo/invocation.hpp"

namespace velmo {

struct Caller {
  std::string window_label, webview_label;
  bool is_local = false;   // the view's current URI is on the page's origin
  std::uint64_t page = 0;  // the view's document when it called, as FsHandles counts them
};

// One call of a service command, with the path scopes of the grants that allowed it.
struct CommandCall {
  const Caller& caller;
  std::string key;
  const Json& args;
  const std::vector<std::uint8_t>* body;  // the binary IPC path's body, when it came that way
  std::vector<const PathScope*> scopes;

  // The member `name` of the arguments, or nullptr when it is absent or null.
  const Json* arg(std::string_view name) const;
  // The member as a string, or nullptr with `error` set.
  const std::string* text_arg(std::string_view name, std::string& error) const;
  std::string bad_arg(std::string_view name, std::string_view expected) const;
};

// Bytes as the page's JSON form: an array of numbers.
Json bytes_as_json(const std::vector<std::uint8_t>& bytes);

using Command = std::function<Outcome(const CommandCall&)>;
using Commands = std::map<std::string, Command, std::less<>>;

// A registered command and, for a service that has one, the worker it runs on.
struct Route {
  const Command* command = nullptr;
  SerialWorker* worker = nullptr;  // null: on the main loop
};

// The services in the order they were registered; a service without commands is allowed. A service
// with a worker runs its commands there, one at a time in the order they came.
class ServiceRegistry {
 public:
  void add(std::string name, Commands commands = {}, std::shared_ptr<SerialWorker> worker = nullptr);
  Route find(std::string_view service, std::string_view command) const;
  std::vector<std::string> names() const;
  // Initialises the services in order (starts their workers); the first failure's text.
  std::optional<std::string> initialise() const;

 private:
  struct Service {
    std::string name;
    Commands commands;
    std::shared_ptr<SerialWorker> worker;
  };
  std::vector<Service> services_;
};

class Dispatcher {
 public:
  Dispatcher(const GrantTable& grants, const ServiceRegistry& registry, CommandHandler handler)
      : grants_(grants), registry_(registry), handler_(std::move(handler)) {}

  // Answers through `sink` exactly once, now or later (an application command that keeps the
  // invocation, a command of a service with a worker; that answer comes from the main loop).
  void dispatch(const Caller& caller, const std::string& key, Json args,
                const std::vector<std::uint8_t>* body, ReplySink sink) const;

 private:
  const GrantTable& grants_;
  const ServiceRegistry& registry_;
  CommandHandler handler_;
};

}  // namespace velmo
