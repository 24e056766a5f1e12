// The application's own command: open a web link in the user's desktop browser.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace olva {

// `text` without Unicode White_Space at either end; nothing inside changes.
std::string_view trim_white_space(std::string_view text);

// The outcome of a command: nothing on success, else the text the page's call is rejected with.
using UrlAnswer = std::function<void(std::optional<std::string>)>;

// Opens `url` (trimmed, http or https only) with the first desktop launcher that starts, and
// answers once that launcher exits: from the default main context, which keeps running meanwhile.
// A refused text, or no launcher that starts, is answered before this returns.
void open_url(std::string_view url, bool wsl, UrlAnswer answer);
void open_url(std::string_view url, UrlAnswer answer);  // WSL as detected for this process

// The command as the page invokes it, with its argument object {url}.
void open_url_command(const nlohmann::ordered_json& args, UrlAnswer answer);

}  // namespace olva
