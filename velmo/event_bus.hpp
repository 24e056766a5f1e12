// The event bus: who listens to what, in which view, and whom an event reaches.
// Views are known by their label (one view per window, labels unique among open windows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/invocation.hpp"

namespace velmo {

// One event to hand to one listener: native code calls the view's dispatcher with these.
struct Delivery {
  std::string label;  // the receiving view
  std::int64_t handler;
  Json envelope;  // {event, payload, id}
};

class EventBus {
 public:
  // Names are checked by the caller (the event service).
  void listen(std::string_view label, std::string_view event, std::int64_t handler);
  void unlisten(std::string_view label, std::string_view event, std::int64_t handler);
  // Forgets every listener of a view (it navigated or was destroyed).
  void drop(std::string_view label);
  bool has_listener(std::string_view label, std::string_view event) const;

  // Every listener of `event` in every view, in the order they were registered.
  std::vector<Delivery> emit(std::string_view event, const Json& payload) const;
  // Only the listeners in the view labelled `target`; none when there is no such view.
  std::vector<Delivery> emit_to(std::string_view target, std::string_view event, const Json& payload) const;

 private:
  struct Listener {
    std::string label, event;
    std::int64_t handler;
  };
  std::vector<Delivery> deliveries(std::string_view event, const Json& payload, std::string_view only) const;
  std::vector<Listener> listeners_;
};

}  // namespace velmo
