#pragma once
// Reading numbers from query strings.
#include <cstdint>
#include <optional>
#include <string>

#include "http.h"

namespace olva {

// A positive whole number under `key`; refuses (400) when it is missing or not one.
int64_t require_query_id(const Request& request, const std::string& key);
// `limit` when given (refused when not a positive whole number), clamped to `most`; else `fallback`.
int64_t query_limit(const Request& request, int64_t fallback, int64_t most);

}  // namespace olva
