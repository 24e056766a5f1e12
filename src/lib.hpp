// The program's start-up (run), its setup hook and its command handler.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <velmo/app.hpp>
#include <velmo/context.hpp>
#include <velmo/invocation.hpp>

namespace olva {

inline constexpr std::string_view kContextThreadName = "generated velmo context creation";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

using ContextBuilder = std::function<velmo::Context()>;

// The whole start-up, then the shell's event loop until the application ends. A start-up failure
// ends the process with status 101 and its line on standard error.
void run();
// The same with another context builder, so a test can make it fail.
void run_with(const ContextBuilder& create_context);

// Builds the context on a thread of its own (named, 8 MiB stack) and waits for it. Ends the process
// with status 101 when the thread cannot start or the builder fails.
velmo::Context create_context_on_thread(const ContextBuilder& create_context);

// Runs once the configured windows exist. Does nothing and never fails.
std::optional<std::string> setup_hook(velmo::App& app);

// Takes exactly "open_url" (byte-wise); any other name is left to the shell, which rejects it.
bool command_handler(velmo::Invocation& invocation);

}  // namespace olva
