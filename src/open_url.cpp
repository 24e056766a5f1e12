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
  const std::string how = outcome.kind == LaunchOutcome::Kind::Signalled ? "signal " : "exit status ";
  return "Launcher " + joined(command) + " failed with " + how + std::to_string(outcome.code);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

void open_url(std::string_view url, bool wsl, UrlAnswer answer) {
  const std::string_view trimmed = trim_white_space(url);
  // A launcher gets its argument as a C string, which a NUL would cut short.
  if ((!trimmed.starts_with("https://") && !trimmed.starts_with("http://")) ||
      trimmed.find('\0') != std::string_view::npos) {
    answer("Only http(s) URLs are allowed");
    return;
  }

  int start_error = 0;
  for (CommandLine& command : launchers_for(trimmed, wsl)) {
    const Started started = start_launcher(command);
    if (started.error) {
      start_error = started.error;
      continue;
    }
    // The first launcher that starts decides; the main loop runs on while it does.
    when_exited(started.pid,
                [command = std::move(command), answer = std::move(answer)](LaunchOutcome outcome) {
                  if (outcome.kind == LaunchOutcome::Kind::Exited && outcome.code == 0)
                    answer(std::nullopt);
                  else
                    answer(launcher_failure(command, outcome));
                });
    return;
  }
  answer(std::system_category().message(start_error));
}

void open_url(std::string_view url, UrlAnswer answer) {
  open_url(url, running_under_wsl(), std::move(answer));
}

void open_url_command(const nlohmann::ordered_json& args, UrlAnswer answer) {
  const auto it = args.find("url");  // end() for anything but an object
  if (it == args.end()) return answer("command open_url is missing the required key url");
  if (!it->is_string()) return answer("command open_url needs a text for the key url");
  open_url(it->get_ref<const std::string&>(), std::move(answer));
}

}  // namespace olva
