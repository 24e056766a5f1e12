#include "dispatcher.hpp"

#include <exception>

#include "velmo/grants.hpp"

namespace velmo {

constexpr std::string_view kPluginPrefix = "plugin:";

const Json* CommandCall::arg(std::string_view name) const {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(name);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

const std::string* CommandCall::text_arg(std::string_view name, std::string& error) const {
  const Json* value = arg(name);
  if (value && value->is_string()) return &value->get_ref<const std::string&>();
  error = bad_arg(name, "a string");
  return nullptr;
}

std::string CommandCall::bad_arg(std::string_view name, std::string_view expected) const {
  return "invalid args `" + std::string(name) + "` for command `" + key + "`: expected " +
         std::string(expected);
}

void ServiceRegistry::add(std::string name, Commands commands, std::shared_ptr<SerialWorker> worker) {
  services_.push_back({std::move(name), std::move(commands), std::move(worker)});
}

Route ServiceRegistry::find(std::string_view service, std::string_view command) const {
  for (const Service& s : services_) {
    if (s.name != service) continue;
    const auto it = s.commands.find(command);
    return it == s.commands.end() ? Route{} : Route{&it->second, s.worker.get()};
  }
  return {};
}

std::vector<std::string> ServiceRegistry::names() const {
  std::vector<std::string> out;
  for (const Service& s : services_) out.push_back(s.name);
  return out;
}

std::optional<std::string> ServiceRegistry::initialise() const {
  for (const Service& s : services_) {
    if (!s.worker) continue;
    if (auto error = s.worker->start()) return error;
  }
  return std::nullopt;
}

namespace {

std::string not_found(std::string_view key) { return "Command " + std::string(key) + " not found"; }

Outcome run_command(const Command& command, const CommandCall& call) {
  try {
    return command(call);
  } catch (const std::exception& e) {
    return Outcome::failure(e.what());
  }
}

// What a call needs once the IPC message that carried it is gone.
struct OwnedCall {
  Caller caller;
  std::string key;
  Json args;
  std::optional<std::vector<std::uint8_t>> body;
  std::vector<const PathScope*> scopes;  // in the grant table, which outlives every worker
};

}  // namespace

Json bytes_as_json(const std::vector<std::uint8_t>& bytes) {
  Json array = Json::array();
  for (std::uint8_t b : bytes) array.push_back(b);
  return array;
}

void Dispatcher::dispatch(const Caller& caller, const std::string& key, Json args,
                          const std::vector<std::uint8_t>* body, ReplySink sink) const {
  if (!key.starts_with(kPluginPrefix)) {
    // Application commands are not under the grants: any window may call them.
    if (body && args.is_object()) args["data"] = bytes_as_json(*body);
    Invocation invocation(key, std::move(args), std::move(sink));
    bool taken = false;
    try {
      taken = handler_ && handler_(invocation);
    } catch (const std::exception& e) {
      invocation.reject(e.what());
    }
    if (!taken) invocation.reject(not_found(key));
    return;
  }

  const auto grants = resolveGrant(grants_, key, caller.window_label, caller.webview_label, caller.is_local);
  if (!grants) {
    sink(Outcome::failure(acl_refusal(key)));
    return;
  }
  const std::string_view rest = std::string_view(key).substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  const Route route =
      bar == std::string_view::npos ? Route{} : registry_.find(rest.substr(0, bar), rest.substr(bar + 1));
  if (!route.command) {
    sink(Outcome::failure(not_found(key)));
    return;
  }
  if (!route.worker) {
    sink(
        run_command(*route.command, CommandCall{caller, key, args, body, scopes_for(grants_, key, *grants)}));
    return;
  }
  auto owned = std::make_shared<OwnedCall>(
      OwnedCall{caller, key, std::move(args), std::nullopt, scopes_for(grants_, key, *grants)});
  if (body) owned->body = *body;
  // The sink is moved on, never copied, so that its last reference (to the engine's reply) goes on
  // the main loop.
  route.worker->post([command = route.command, owned, sink = std::move(sink)]() mutable {
    const CommandCall call{owned->caller, owned->key, owned->args, owned->body ? &*owned->body : nullptr,
                           owned->scopes};
    post_to_main_loop([sink = std::move(sink), outcome = run_command(*command, call)] { sink(outcome); });
  });
}

}  // namespace velmo
