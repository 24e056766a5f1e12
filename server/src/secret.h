#pragma once
// The token secret is a setting: read from a file the operator names, or generated once into the
// data folder (mode 0600) and read from there on every later start.
#include <cstdint>
#include <string>
#include <vector>

namespace olva {

// Throws std::runtime_error with a sentence for the operator when the secret cannot be had.
std::vector<uint8_t> load_secret(const std::string& secret_file, const std::string& data_dir);

}  // namespace olva
