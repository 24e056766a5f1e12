// Window labels and event names share one alphabet: letters, digits, "-", "/", ":" and "_".
#pragma once

#include <string_view>

namespace velmo {

bool is_valid_name(std::string_view name);

}  // namespace velmo
