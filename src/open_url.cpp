#include "open_url.hpp"

#include <system_error>

#include "launcher.hpp"

namespace olva {

namespace {

// The Unicode White_Space set, UTF-8 encoded. UTF-8 is self-synchronising, so matching these
// sequences at either end of a valid text finds whole characters only.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",      // U+0085
    "\xC2\xA0",      // U+00A0
    "\xE1\x9A\x80",  // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A",  // U+2000 to U+200A
    "\xE2\x80\xA8",  // U+2028
    "\xE2\x80\xA9",  // U+2029
    "\xE2\x80\xAF",  // U+202F
    "\xE2\x81\x9F",  // U+205F
    "\xE3\x80\x80",  // U+3000
};

std::size_t leading_space(std::string_view text) {
  for (std::string_view ws : kWhiteSpace)
    if (text.starts_with(ws)) return ws.size();
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  for (std::string_view ws : kWhiteSpace)
    if (text.ends_with(ws)) return ws.size();
  return 0;
}

std::string joined(const CommandLine& command) {
  std::string line;
  for (const std::string& word : command) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

std::string launcher_failure(const CommandLine& command, const LaunchOutcome& outcome) {
  std::string how;
  switch (outcome.kind) {
    case LaunchOutcome::Kind::Exited: how = "exit status " + std::to_string(outcome.code); break;
    case LaunchOutcome::Kind::Signalled: how = "signal " + std::to_string(outcome.code); break;
    default: how = "an unknown status: " + std::system_category().message(outcome.code); break;
  }
  return "Launcher " + joined(command) + " failed with " + how;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::optional<std::string> open_url(std::string_view url, bool wsl) {
  const std::string_view trimmed = trim_white_space(url);
  if (!trimmed.starts_with("https://") && !trimmed.starts_with("http://"))
    return "Only http(s) URLs are allowed";

  int start_error = 0;
  for (const CommandLine& command : launchers_for(trimmed, wsl)) {
    const LaunchOutcome outcome = run_launcher(command);
    if (outcome.kind == LaunchOutcome::Kind::NotStarted) {
      start_error = outcome.code;
      continue;
    }
    if (outcome.kind == LaunchOutcome::Kind::Exited && outcome.code == 0) return std::nullopt;
    return launcher_failure(command, outcome);
  }
  return std::system_category().message(start_error);
}

std::optional<std::string> open_url(std::string_view url) {
  return open_url(url, running_under_wsl());
}

std::optional<std::string> open_url_command(const nlohmann::ordered_json& args) {
  const auto it = args.find("url");  // end() for anything but an object
  if (it == args.end()) return "command open_url is missing the required key url";
  if (!it->is_string()) return "command open_url needs a text for the key url";
  return open_url(it->get_ref<const std::string&>());
}

}  // namespace olva
