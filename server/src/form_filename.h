#pragma once
// The file name of a form part, as the sender's form encoding wrote it.
#include <optional>
#include <string>
#include <string_view>

namespace olva {

// The `filename` parameter of a part's Content-Disposition value, or nothing when it has none. Browsers
// write it quoted with '"', CR and LF percent-encoded and every other character as itself, a backslash
// included (the HTML form encoding): the value is read raw up to its closing quote and those three
// escapes are undone. A quoted-string reading would take each backslash for an escape and drop it.
std::optional<std::string> form_filename(std::string_view disposition);

}  // namespace olva
