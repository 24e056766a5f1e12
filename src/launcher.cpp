#include "launcher.hpp"

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

extern char** environ;

namespace olva {

std::vector<CommandLine> launchers_for(std::string_view url, bool wsl) {
  const std::string u(url);
  std::vector<CommandLine> list;
  if (wsl) list.push_back({"wslview", u});
  list.push_back({"xdg-open", u});
  list.push_back({"gio", "open", u});
  list.push_back({"gnome-open", u});
  list.push_back({"kde-open", u});
  return list;
}

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool in_container(const std::filesystem::path& root) {
  std::error_code ec;
  return std::filesystem::exists(root / ".dockerenv", ec) ||
         std::filesystem::exists(root / "run/.containerenv", ec);
}

}  // namespace

bool detect_wsl(const std::filesystem::path& root) {
  // Both WSL 1 and WSL 2 kernels name Microsoft in their release string.
  std::ifstream in(root / "proc/sys/kernel/osrelease");
  std::string release;
  if (!std::getline(in, release)) return false;
  return lower(release).find("microsoft") != std::string::npos && !in_container(root);
}

bool running_under_wsl() {
  static const bool wsl = detect_wsl("/");  // a function-local static is initialised once, thread-safely
  return wsl;
}

namespace {

// posix_spawn's C structures, released on every path out.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

}  // namespace

Started start_launcher(const CommandLine& command) {
  FileActions fa;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    if (int err = posix_spawn_file_actions_addopen(&fa.actions, fd, "/dev/null", flags, 0)) return {0, err};
  }

  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // glibc reports a failed exec (program not found, not executable) as the result of the call.
  if (int err = posix_spawnp(&pid, argv[0], &fa.actions, nullptr, argv.data(), environ)) return {0, err};
  return {pid, 0};
}

void when_exited(pid_t pid, std::function<void(LaunchOutcome)> done) {
  using Done = std::function<void(LaunchOutcome)>;
  // The watch reaps the child; it is removed after it fires, which frees `done`.
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      +[](GPid, gint status, gpointer data) {
        const LaunchOutcome outcome = WIFSIGNALED(status)
                                          ? LaunchOutcome{LaunchOutcome::Kind::Signalled, WTERMSIG(status)}
                                          : LaunchOutcome{LaunchOutcome::Kind::Exited, WEXITSTATUS(status)};
        try {
          (*static_cast<Done*>(data))(outcome);
        } catch (...) {
          // Nothing may unwind into GLib; the answer is lost only if answering itself failed.
        }
      },
      std::make_unique<Done>(std::move(done)).release(),
      +[](gpointer data) { std::unique_ptr<Done>(static_cast<Done*>(data)); });
}

}  // namespace olva
