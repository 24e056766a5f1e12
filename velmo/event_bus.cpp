#include "event_bus.hpp"

#include <algorithm>

namespace velmo {

void EventBus::listen(std::string_view label, std::string_view event, std::int64_t handler) {
  const bool known = std::ranges::any_of(listeners_, [&](const Listener& l) {
    return l.label == label && l.event == event && l.handler == handler;
  });
  if (!known) listeners_.push_back({std::string(label), std::string(event), handler});
}

void EventBus::unlisten(std::string_view label, std::string_view event, std::int64_t handler) {
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.label == label && l.event == event && l.handler == handler;
  });
}

void EventBus::drop(std::string_view label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.label == label; });
}

bool EventBus::has_listener(std::string_view label, std::string_view event) const {
  return std::ranges::any_of(listeners_,
                             [&](const Listener& l) { return l.label == label && l.event == event; });
}

std::vector<Delivery> EventBus::emit(std::string_view event, const Json& payload) const {
  return deliveries(event, payload, {});
}

std::vector<Delivery> EventBus::emit_to(std::string_view target, std::string_view event,
                                        const Json& payload) const {
  if (target.empty()) return {};
  return deliveries(event, payload, target);
}

std::vector<Delivery> EventBus::deliveries(std::string_view event, const Json& payload,
                                           std::string_view only) const {
  std::vector<Delivery> out;
  for (const Listener& l : listeners_) {
    if (l.event != event || (!only.empty() && l.label != only)) continue;
    Json envelope = Json::object();
    envelope["event"] = l.event;
    envelope["payload"] = payload;
    envelope["id"] = l.handler;
    out.push_back({l.label, l.handler, std::move(envelope)});
  }
  return out;
}

}  // namespace velmo
