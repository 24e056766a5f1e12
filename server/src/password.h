#pragma once
// Argon2id password hashes (libsodium's encoded form, which carries its own salt and limits).
#include <string>

namespace olva {

std::string hash_password(const std::string& password);
bool verify_password(const std::string& encoded, const std::string& password);

}  // namespace olva
