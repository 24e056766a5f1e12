// The text of a system error as the page sees it: "No such file or directory (os error 2)".
#pragma once

#include <cstring>
#include <string>

namespace velmo {

inline std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace velmo
