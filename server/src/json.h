#pragma once
// The server speaks ordered JSON so that replies keep the key order the handlers write.
#include <nlohmann/json.hpp>

namespace olva {
using Json = nlohmann::ordered_json;
}
