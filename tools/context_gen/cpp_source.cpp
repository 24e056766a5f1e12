#include "cpp_source.hpp"

#include <algorithm>
#include <charconv>

namespace olva::gen {

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {  // '?' would risk trigraph-like sequences
      out += static_cast<char>(c);
    } else {
      // Octal escapes stop after three digits, so a following digit cannot join them.
      const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                            static_cast<char>('0' + (c & 7))};
      out.append(octal, sizeof octal);
    }
  }
  return out + "\"";
}

std::string cpp_string_list(const std::vector<std::string>& list) {
  std::string out = "{";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + cpp_string(list[i]);
  return out + "}";
}

std::string cpp_double(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::string cpp_optional_double(const std::optional<double>& value) {
  return value ? cpp_double(*value) : "std::nullopt";
}

void write_byte_literal(std::ostream& out, std::string_view name, std::span<const std::uint8_t> bytes) {
  out << "static const char " << name << "[] =";
  constexpr std::size_t kPerLine = 64;
  for (std::size_t at = 0; at < bytes.size(); at += kPerLine) {
    const auto chunk = bytes.subspan(at, std::min(kPerLine, bytes.size() - at));
    out << "\n    " << cpp_string({reinterpret_cast<const char*>(chunk.data()), chunk.size()});
  }
  if (bytes.empty()) out << " \"\"";
  out << ";\n";
}

}  // namespace olva::gen
