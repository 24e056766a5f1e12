#include "event_service.hpp"

#include "names.hpp"

namespace velmo {
namespace {

// The event name of a call, or nullptr with `error` set.
const std::string* event_name(const CommandCall& call, std::string& error) {
  const std::string* event = call.text_arg("event", error);
  if (event && !is_valid_name(*event)) {
    error = "invalid event name: " + *event;
    return nullptr;
  }
  return event;
}

std::optional<std::int64_t> integer_arg(const CommandCall& call, std::string_view name) {
  const Json* value = call.arg(name);
  if (!value || !value->is_number_integer()) return std::nullopt;
  return value->get<std::int64_t>();
}

Json payload_of(const CommandCall& call) {
  const Json* payload = call.arg("payload");
  return payload ? *payload : Json(nullptr);
}

}  // namespace

Commands event_commands(EventBus& bus, Deliver deliver) {
  Commands commands;
  commands["listen"] = [&bus](const CommandCall& call) {
    std::string error;
    const std::string* event = event_name(call, error);
    if (!event) return Outcome::failure(error);
    const auto handler = integer_arg(call, "handler");
    if (!handler) return Outcome::failure(call.bad_arg("handler", "an integer"));
    bus.listen(call.caller.webview_label, *event, *handler);
    return Outcome::success(*handler);
  };
  commands["unlisten"] = [&bus](const CommandCall& call) {
    std::string error;
    const std::string* event = event_name(call, error);
    if (!event) return Outcome::failure(error);
    const auto id = integer_arg(call, "eventId");
    if (!id) return Outcome::failure(call.bad_arg("eventId", "an integer"));
    bus.unlisten(call.caller.webview_label, *event, *id);
    return Outcome::success();
  };
  commands["emit"] = [&bus, deliver](const CommandCall& call) {
    std::string error;
    const std::string* event = event_name(call, error);
    if (!event) return Outcome::failure(error);
    deliver(bus.emit(*event, payload_of(call)));
    return Outcome::success();
  };
  commands["emit_to"] = [&bus, deliver](const CommandCall& call) {
    std::string error;
    const std::string* target = call.text_arg("target", error);
    if (!target) return Outcome::failure(error);
    if (!is_valid_name(*target)) return Outcome::failure("invalid label: " + *target);
    const std::string* event = event_name(call, error);
    if (!event) return Outcome::failure(error);
    deliver(bus.emit_to(*target, *event, payload_of(call)));
    return Outcome::success();
  };
  return commands;
}

}  // namespace velmo
