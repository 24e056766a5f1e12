// The desktop's URL launchers: which ones to try, and running one of them as a child process.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace olva {

// One launcher command: program name (found through PATH) and its arguments.
using CommandLine = std::vector<std::string>;

// How a launcher run ended.
struct LaunchOutcome {
  enum class Kind { Exited, Signalled };
  Kind kind;
  int code;  // exit code or signal number
};

// The launchers to try for `url`, in order of preference.
std::vector<CommandLine> launchers_for(std::string_view url, bool wsl);

// Whether the system under `root` is the Windows Subsystem for Linux and not a container.
// `root` is a seam for tests; the program passes "/".
bool detect_wsl(const std::filesystem::path& root);

// detect_wsl("/"), computed once per process.
bool running_under_wsl();

// A started launcher's process id, or (pid 0) the errno of why it could not start.
struct Started {
  pid_t pid;
  int error;
};

// Starts `command` with its standard streams on the null device, the process's environment and
// working directory. Returns once it runs, without waiting for it.
Started start_launcher(const CommandLine& command);

// Calls `done` from the default main context once the started launcher `pid` exits.
void when_exited(pid_t pid, std::function<void(LaunchOutcome)> done);

}  // namespace olva
