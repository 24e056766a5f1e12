// The hand-over between two starts on one application-data folder, through GApplication's
// uniqueness on the session bus. A bus name is one per bus, so the id also names the folder.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace velmo {

// `identifier` with an element made from a hash of `folder` appended; nullopt when the result is
// not a valid application id.
std::optional<std::string> application_id(std::string_view identifier, std::string_view folder);

class UniqueApplication {
 public:
  struct Claim;  // what the start shares with its registration's thread
  UniqueApplication() = default;
  UniqueApplication(const UniqueApplication&) = delete;
  UniqueApplication& operator=(const UniqueApplication&) = delete;
  ~UniqueApplication() { release(); }

  // Registers `id` on the session bus. When another program holds it already, asks that one to
  // activate, waits until the request has left, and reports false: this start should end. Without
  // a session bus, when registering fails, or when the bus or the other program has not answered
  // within a few seconds (it is stopped), reports true and the lock decides alone. A registration
  // that is only slow goes on meanwhile: a name it gets later is this program's, so that a later
  // start still hands over instead of being refused by the lock.
  // `on_activate` runs on the main loop whenever a later start asks this program to activate.
  bool claim(const std::string& id, std::function<void()> on_activate);
  // Gives the name up, so a start after this one does not hand over to a program that is ending.
  void release();

 private:
  static void serve(std::shared_ptr<Claim> claim, std::string id);
  std::shared_ptr<Claim> claim_;
  std::thread worker_;
};

}  // namespace velmo
