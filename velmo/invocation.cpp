#include "velmo/invocation.hpp"

#include <glib.h>

#include <memory>

namespace velmo {
namespace {

// Web views may only be touched from the thread that runs the main loop; an answer given from a
// worker thread is carried over to it.
void deliver_on_main_loop(ReplySink sink, Outcome outcome) {
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) {
    sink(std::move(outcome));
    return;
  }
  struct Pending {
    ReplySink sink;
    Outcome outcome;
  };
  g_main_context_invoke_full(
      main, G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        pending->sink(std::move(pending->outcome));
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Pending>(Pending{std::move(sink), std::move(outcome)}).release(),
      +[](gpointer data) { std::unique_ptr<Pending>(static_cast<Pending*>(data)); });
}

}  // namespace

Invocation::Invocation(std::string command, Json args, ReplySink sink)
    : command_(std::move(command)), args_(std::move(args)), sink_(std::move(sink)) {}

Invocation::Invocation(Invocation&& other) noexcept
    : command_(std::move(other.command_)), args_(std::move(other.args_)), sink_(std::move(other.sink_)) {
  other.sink_ = nullptr;
}

Invocation& Invocation::operator=(Invocation&& other) noexcept {
  if (this != &other) {
    if (sink_) reject("command " + command_ + " was dropped without an answer");
    command_ = std::move(other.command_);
    args_ = std::move(other.args_);
    sink_ = std::move(other.sink_);
    other.sink_ = nullptr;
  }
  return *this;
}

Invocation::~Invocation() {
  if (sink_) reject("command " + command_ + " was dropped without an answer");
}

void Invocation::resolve(Json value) { answer(Outcome::success(std::move(value))); }

void Invocation::reject(std::string error) { answer(Outcome::failure(std::move(error))); }

void Invocation::answer(Outcome outcome) {
  if (!sink_) return;
  ReplySink sink = std::move(sink_);
  sink_ = nullptr;
  deliver_on_main_loop(std::move(sink), std::move(outcome));
}

}  // namespace velmo
