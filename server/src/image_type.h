#pragma once
#include <string>

namespace olva {

// The image type the bytes themselves say ("image/png", "image/jpeg", "image/gif", "image/webp"),
// or "" when they are none of these.
std::string sniff_image(const std::string& bytes);

}  // namespace olva
