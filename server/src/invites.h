#pragma once
// Invite codes: registration needs one. A code lives 24 hours and serves one registration.
#include <cstdint>
#include <string>

#include "db.h"

namespace olva {

inline constexpr int64_t kInviteLifetime = 24 * 3600;
inline constexpr int kMaxActiveInvites = 5;

// Inserts a fresh code made by `creator_id` (0: made on the command line) and returns it.
std::string create_invite(Db& db, int64_t creator_id, int64_t now);

}  // namespace olva
