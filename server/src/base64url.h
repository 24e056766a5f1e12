#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace olva {

std::string base64url_encode(std::string_view bytes);
// Accepts the text with or without padding; nullopt for anything else.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace olva
