// Serving the embedded page: the asset table lookup behind the olva:// scheme.
#pragma once

#include <string>
#include <string_view>

#include "velmo/context.hpp"

namespace velmo {

inline constexpr std::string_view kOrigin = "olva://localhost";

struct PageFile {
  std::string key;   // the table key that answered, e.g. "/index.html"
  std::string mime;  // e.g. "text/javascript"
  std::string body;  // the decompressed bytes
};

// Looks a request URL up in the table (query and fragment ignored, fallback "/index.html") and
// decompresses the file. Never fails for a table that holds "/index.html".
PageFile lookupPageFile(const AssetTable& table, std::string_view request_url);

}  // namespace velmo
