#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace olva {

struct App;

// The user a token stands for: signature and expiry good, the user still there, and the token
// issued in the user's current generation (raising it revokes every earlier token).
std::optional<int64_t> user_of_token(App& app, const std::string& token);
// The same for an Authorization header; refuses with 401 "bad token".
int64_t authenticate(App& app, const std::string& authorization);
std::string issue_token(App& app, int64_t user_id);

}  // namespace olva
