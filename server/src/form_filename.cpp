#include "form_filename.h"

#include <glib.h>

#include <algorithm>

namespace olva {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The form encoding's escapes: %22 for '"', %0D and %0A for CR and LF; any other '%' is the name's own.
std::string unescaped(std::string_view raw) {
  std::string name;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      char high = raw[i + 1];
      char low = g_ascii_toupper(raw[i + 2]);
      char decoded = high == '2' && low == '2'   ? '"'
                     : high == '0' && low == 'D' ? '\r'
                     : high == '0' && low == 'A' ? '\n'
                                                 : 0;
      if (decoded != 0) {
        name += decoded;
        i += 2;
        continue;
      }
    }
    name += raw[i];
  }
  return name;
}

}  // namespace

// Parameters follow the disposition type, each "; key=value"; a quoted value runs raw to its closing
// quote (npos counts below reach to the end of the text).
std::optional<std::string> form_filename(std::string_view disposition) {
  size_t at = disposition.find(';');
  while (at != std::string_view::npos) {
    ++at;
    size_t equals = disposition.find_first_of("=;", at);
    std::string_view key = trimmed(disposition.substr(at, equals - at));
    if (equals == std::string_view::npos || disposition[equals] == ';') {
      at = equals;
      continue;
    }
    size_t start = std::min(disposition.find_first_not_of(kBlanks, equals + 1), disposition.size());
    std::string_view value;
    if (start < disposition.size() && disposition[start] == '"') {
      size_t close = disposition.find('"', start + 1);
      if (close == std::string_view::npos) return std::nullopt;  // unterminated: nothing to trust
      value = disposition.substr(start + 1, close - start - 1);
      at = disposition.find(';', close + 1);
    } else {
      at = disposition.find(';', start);
      value = trimmed(disposition.substr(start, at - start));
    }
    if (g_ascii_strcasecmp(std::string(key).c_str(), "filename") == 0) return unescaped(value);
  }
  return std::nullopt;
}

}  // namespace olva
