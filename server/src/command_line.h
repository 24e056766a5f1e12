#pragma once
#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace olva {

struct CommandLine {
  enum class Action { serve, invite, help } action = Action::serve;
  Options options;
};

inline constexpr const char* kUsage =
    "Usage:\n"
    "  olva-server [--listen HOST:PORT] [--data DIR] [--secret-file FILE] [--test-hooks] [--quiet]\n"
    "      Serves the REST interface and the socket at /ws (default 127.0.0.1:3001; port 0 picks a\n"
    "      free one). Prints \"listening on http://HOST:PORT\" once it listens.\n"
    "      --data DIR         where the database and the generated token secret live\n"
    "                         (default: the XDG data home's olva-server folder)\n"
    "      --secret-file FILE read the token secret (32 bytes or more) from FILE instead\n"
    "      --test-hooks       also serve the test routes under /__test/\n"
    "      --quiet            do not log each request\n"
    "  olva-server invite [--data DIR]\n"
    "      Prints a fresh invite code, valid for 24 hours. Registration needs one.\n"
    "  olva-server --help\n"
    "      Shows this text.\n";

// The parsed command line, or an error sentence.
struct ParseResult {
  std::optional<CommandLine> command;
  std::string error;
};
ParseResult parse_command_line(const std::vector<std::string>& args);

}  // namespace olva
