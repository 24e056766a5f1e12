// The desktop's URL launchers: which ones to try, and running one of them as a child process.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace olva {

// One launcher command: program name (found through PATH) and its arguments.
using CommandLine = std::vector<std::string>;

// How a launcher run ended.
struct LaunchOutcome {
  enum class Kind { NotStarted, Exited, Signalled, WaitFailed };
  Kind kind;
  int code;  // errno for NotStarted and WaitFailed, exit code, or signal number
};

// The launchers to try for `url`, in order of preference.
std::vector<CommandLine> launchers_for(std::string_view url, bool wsl);

// Whether the system under `root` is the Windows Subsystem for Linux and not a container.
// `root` is a seam for tests; the program passes "/".
bool detect_wsl(const std::filesystem::path& root);

// detect_wsl("/"), computed once per process.
bool running_under_wsl();

// Starts `command` with its standard streams on the null device, the process's environment and
// working directory, and waits for it to exit.
LaunchOutcome run_launcher(const CommandLine& command);

}  // namespace olva
