#include "serial_worker.hpp"

#include <memory>

namespace velmo {

using Job = std::function<void()>;

SerialWorker::~SerialWorker() {
  if (pool_) g_thread_pool_free(pool_, FALSE, TRUE);
}

std::optional<std::string> SerialWorker::start() {
  if (pool_) return std::nullopt;
  GError* error = nullptr;
  // One exclusive thread: the pool's queue hands it the jobs in the order they were pushed.
  pool_ = g_thread_pool_new(&SerialWorker::run, this, 1, TRUE, &error);
  if (pool_) return std::nullopt;
  std::string text = error ? error->message : "cannot start a worker thread";
  g_clear_error(&error);
  return text;
}

void SerialWorker::post(Job job) {
  if (!pool_) {
    job();
    return;
  }
  auto owned = std::make_unique<Job>(std::move(job));
  // An exclusive pool's thread exists already, so pushing cannot fail to make one.
  g_thread_pool_push(pool_, owned.release(), nullptr);
}

void SerialWorker::run(gpointer data, gpointer) {
  const std::unique_ptr<Job> job(static_cast<Job*>(data));
  try {
    (*job)();
  } catch (...) {
    // Nothing may unwind into GLib; a job reports its own failures.
  }
}

void post_to_main_loop(Job fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        try {
          (*static_cast<Job*>(data))();
        } catch (...) {
          // Nothing may unwind into GLib.
        }
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Job>(std::move(fn)).release(),
      +[](gpointer data) { std::unique_ptr<Job>(static_cast<Job*>(data)); });
}

}  // namespace velmo
