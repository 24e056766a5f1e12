// Configuring and starting the shell.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "velmo/app.hpp"
#include "velmo/context.hpp"
#include "velmo/invocation.hpp"

namespace velmo {

// Called once the configured windows exist. An error text ends the process ("Failed to setup app: ").
using SetupHook = std::function<std::optional<std::string>(App&)>;

// Offered every application command (a key without the "plugin:" prefix). Returns whether it took the
// invocation; one it did not take is rejected with "Command <name> not found".
using CommandHandler = std::function<bool(Invocation&)>;

// The file-access service ("plugin:fs|..."); it takes no options.
struct FsOptions {};

class Builder {
 public:
  // The shell's defaults: no file-access service, a setup hook that succeeds, a handler that takes nothing.
  Builder() = default;

  Builder& file_access(FsOptions options = {});
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);

  // Builds the shell from the context and runs its event loop on the calling thread until the
  // application ends. Returns the error text when building or running fails, else nullopt.
  std::optional<std::string> run(Context context) &&;

 private:
  bool file_access_ = false;
  SetupHook setup_;
  CommandHandler handler_;
};

}  // namespace velmo
