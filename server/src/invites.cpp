#include "invites.h"

#include "identifiers.h"

namespace olva {

std::string create_invite(Db& db, int64_t creator_id, int64_t now) {
  for (;;) {
    std::string code = random_invite_code();
    auto taken = db.prepare("SELECT 1 FROM invites WHERE code = ?");
    if (taken.bind(1, code).step()) continue;
    auto insert = db.prepare("INSERT INTO invites (code, creator_id, created_at, expires_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, code);
    if (creator_id) insert.bind(2, creator_id); else insert.bind_null(2);
    insert.bind(3, now).bind(4, now + kInviteLifetime).run();
    return code;
  }
}

}  // namespace olva
