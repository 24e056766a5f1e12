#include "velmo/named_thread.hpp"

#include <pthread.h>

#include "os_error.hpp"

namespace velmo {
namespace {

thread_local std::string recorded_name;

// Linux limits thread names to 15 bytes plus the terminator.
constexpr std::size_t kOsNameMax = 15;

struct Start {
  const ThreadSettings* settings;
  const std::function<void()>* work;
};

void* thread_main(void* data) {
  const auto* start = static_cast<const Start*>(data);
  recorded_name = start->settings->name;
  pthread_setname_np(pthread_self(), start->settings->name.substr(0, kOsNameMax).c_str());
  (*start->work)();
  return nullptr;
}

}  // namespace

std::optional<std::string> run_on_thread(const ThreadSettings& settings, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr)) return os_error(rc);
  int rc = pthread_attr_setstacksize(&attr, settings.stack_size);
  Start start{&settings, &work};
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc) return os_error(rc);
  pthread_join(thread, nullptr);
  return std::nullopt;
}

const std::string& current_thread_name() { return recorded_name; }

}  // namespace velmo
