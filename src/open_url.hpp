// The application's own command: open a web link in the user's desktop browser.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace olva {

// `text` without Unicode White_Space at either end; nothing inside changes.
std::string_view trim_white_space(std::string_view text);

// Opens `url` (trimmed, http or https only) with the first desktop launcher that starts.
// Returns nothing on success, else the text the page's call is rejected with.
std::optional<std::string> open_url(std::string_view url, bool wsl);
std::optional<std::string> open_url(std::string_view url);  // WSL as detected for this process

// The command as the page invokes it, with its argument object {url}.
std::optional<std::string> open_url_command(const nlohmann::ordered_json& args);

}  // namespace olva
