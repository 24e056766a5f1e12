#include "lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <olva/generated_context.hpp>
#include <velmo/builder.hpp>
#include <velmo/named_thread.hpp>

#include "open_url.hpp"

namespace olva {

constexpr int kStartupFailure = 101;

velmo::Context create_context_on_thread(const ContextBuilder& create_context) {
  std::optional<velmo::Context> context;
  const auto spawn_error = velmo::run_on_thread({std::string(kContextThreadName), kContextThreadStack}, [&] {
    try {
      context.emplace(create_context());
    } catch (...) {
      context.reset();
    }
  });
  if (spawn_error) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", spawn_error->c_str());
    std::exit(kStartupFailure);
  }
  if (!context) {
    std::fputs("the generated Velmo `Context` panicked during creation\n", stderr);
    std::exit(kStartupFailure);
  }
  return std::move(*context);
}

std::optional<std::string> setup_hook(velmo::App&) { return std::nullopt; }

bool command_handler(velmo::Invocation& invocation) {
  if (invocation.command() != "open_url") return false;
  // Kept until the launcher exits: the answer comes later, from the main loop.
  auto kept = std::make_shared<velmo::Invocation>(std::move(invocation));
  open_url_command(kept->args(), [kept](std::optional<std::string> error) {
    if (error)
      kept->reject(std::move(*error));
    else
      kept->resolve();
  });
  return true;
}

void run_with(const ContextBuilder& create_context) {
  velmo::Builder builder;
  builder.file_access().setup(setup_hook).invoke_handler(command_handler);
  velmo::Context context = create_context_on_thread(create_context);
  if (auto error = std::move(builder).run(std::move(context))) {
    std::fprintf(stderr, "error while running velmo application: %s\n", error->c_str());
    std::exit(kStartupFailure);
  }
}

void run() { run_with(&create_generated_context); }

}  // namespace olva
