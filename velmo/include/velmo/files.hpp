// File operations behind the fs commands. Paths are already scope-checked.
// Each returns an empty error on success, else the text the page's promise is rejected with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::files {

struct TextResult {
  std::string value;
  std::string error;
};
struct BytesResult {
  std::vector<std::uint8_t> value;
  std::string error;
};

bool exists(const std::string& path);
TextResult read_text(const std::string& path);
BytesResult read_bytes(const std::string& path);
// Atomic: a temporary file in the same folder, written, fsync'ed, renamed over the target; mode 0600.
std::string write_atomic(const std::string& path, std::string_view bytes);
// Folders 0700; recursive creates missing parents.
std::string make_directory(const std::string& path, bool recursive);

}  // namespace velmo::files
