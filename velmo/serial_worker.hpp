// One thread of its own that runs jobs one at a time, first in, first out, and the way back from it
// to the main loop, where views may be touched.
#pragma once

#include <glib.h>

#include <functional>
#include <optional>
#include <string>

namespace velmo {

class SerialWorker {
 public:
  SerialWorker() = default;
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  // Runs the jobs still queued, then ends the thread.
  ~SerialWorker();

  // Starts the thread; the error's text when it cannot be made.
  std::optional<std::string> start();
  // Queues `job` behind every job posted before it. Before start, it runs at once on the caller's thread.
  void post(std::function<void()> job);

 private:
  static void run(gpointer job, gpointer self);

  GThreadPool* pool_ = nullptr;
};

// Runs `fn` in a later iteration of the default main context, never on the calling thread at once:
// from a worker, even once the main loop has stopped and nobody owns the context.
void post_to_main_loop(std::function<void()> fn);

}  // namespace velmo
