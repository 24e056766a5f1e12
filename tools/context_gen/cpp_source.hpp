// Small helpers for writing C++ source text: literals that survive any byte, and byte arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olva::gen {

// A string literal for any bytes (quotes, backslashes, control and non-ASCII bytes escaped).
std::string cpp_string(std::string_view text);
// {"a", "b"}
std::string cpp_string_list(const std::vector<std::string>& list);
// The shortest text that reads back as the same double.
std::string cpp_double(double value);
std::string cpp_optional_double(const std::optional<double>& value);
// "static const char <name>[] = "...";" holding the bytes (and the literal's closing NUL, not
// counted: the size is sizeof <name> - 1). A string literal compiles far faster than an array.
void write_byte_literal(std::ostream& out, std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace olva::gen
