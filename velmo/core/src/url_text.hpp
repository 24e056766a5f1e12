// Text helpers for request paths: percent-decoding and repairing invalid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace velmo::detail {

// Replaces each maximal ill-formed UTF-8 subsequence with U+FFFD, as the Unicode standard recommends.
std::string repair_utf8(std::string_view bytes);

// Decodes "%XX" escapes (either case); a '%' not followed by two hex digits stays as it is.
// The decoded bytes are then repaired as UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace velmo::detail
