#include "command_line.h"

#include <charconv>

namespace olva {
namespace {

bool parse_listen(const std::string& text, Options& options) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string port_text = text.substr(colon + 1);
  int port = -1;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535) return false;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  options.host = host;
  options.port = port;
  return true;
}

}  // namespace

ParseResult parse_command_line(const std::vector<std::string>& args) {
  CommandLine command;
  size_t i = 0;
  if (!args.empty() && args[0] == "invite") {
    command.action = CommandLine::Action::invite;
    i = 1;
  }
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool has_value = i + 1 < args.size();
    if (arg == "--help" || arg == "-h") {
      command.action = CommandLine::Action::help;
      return {command, ""};
    } else if (arg == "--data" && has_value) {
      command.options.data_dir = args[++i];
    } else if (command.action == CommandLine::Action::invite) {
      return {std::nullopt, "unknown argument for invite: " + arg};
    } else if (arg == "--listen" && has_value) {
      if (!parse_listen(args[++i], command.options)) return {std::nullopt, "--listen wants HOST:PORT, got " + args[i]};
    } else if (arg == "--secret-file" && has_value) {
      command.options.secret_file = args[++i];
    } else if (arg == "--test-hooks") {
      command.options.test_hooks = true;
    } else if (arg == "--quiet") {
      command.options.log_requests = false;
    } else {
      return {std::nullopt, "unknown argument: " + arg};
    }
  }
  return {command, ""};
}

}  // namespace olva
