// The atomic write with a seam between writing the temporary file and renaming it over the target,
// so tests can make that step fail the way a crash or a full disk would.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmo::files::detail {

// Called with the temporary file's path once it is written and flushed; a non-empty result
// aborts the write with that error.
using BeforeRename = std::function<std::string(const std::string& temp_path)>;

std::string write_atomic(const std::string& path, std::string_view bytes, const BeforeRename& before_rename);

}  // namespace velmo::files::detail
