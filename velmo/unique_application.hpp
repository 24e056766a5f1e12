// The hand-over between two starts on one application-data folder, through GApplication's
// uniqueness on the session bus. A bus name is one per bus, so the id also names the folder.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gobject_ref.hpp"

namespace velmo {

// `identifier` with an element made from a hash of `folder` appended; nullopt when the result is
// not a valid application id.
std::optional<std::string> application_id(std::string_view identifier, std::string_view folder);

class UniqueApplication {
 public:
  // Registers `id` on the session bus. When another program holds it already, asks that one to
  // activate, waits until the request has left, and reports false: this start should end. Without
  // a session bus, when registering fails, or when the bus or the other program has not answered
  // within a few seconds (it is stopped), reports true and the lock decides alone.
  // `on_activate` runs on the main loop whenever a later start asks this program to activate.
  bool claim(const std::string& id, std::function<void()> on_activate);
  // Gives the name up, so a start after this one does not hand over to a program that is ending.
  void release();

 private:
  GRef<GApplication> application_;
  std::function<void()> on_activate_;
};

}  // namespace velmo
