// Running one piece of work on a thread of its own with a chosen name and stack size, then joining it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace velmo {

struct ThreadSettings {
  std::string name;  // the OS keeps only its first 15 bytes; current_thread_name() keeps it whole
  std::size_t stack_size = 0;
};

// Starts `work` on a new thread and waits for it. Returns the description of the system error when
// the thread cannot be created; `work` itself must not throw.
std::optional<std::string> run_on_thread(const ThreadSettings& settings, const std::function<void()>& work);

// The full name given to run_on_thread for the calling thread; empty on any other thread.
const std::string& current_thread_name();

}  // namespace velmo
