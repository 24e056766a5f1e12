#include "query_values.h"

#include <algorithm>
#include <charconv>

#include "refusal.h"

namespace olva {
namespace {

std::optional<int64_t> positive(const std::string& text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

int64_t require_query_id(const Request& request, const std::string& key) {
  auto text = request.query_value(key);
  auto value = text ? positive(*text) : std::nullopt;
  if (!value) throw Refusal(400, key + " must be a positive whole number.");
  return *value;
}

int64_t query_limit(const Request& request, int64_t fallback, int64_t most) {
  auto text = request.query_value("limit");
  if (!text) return fallback;
  auto value = positive(*text);
  if (!value) throw Refusal(400, "limit must be a positive whole number.");
  return std::min(*value, most);
}

}  // namespace olva
