#pragma once
// Unread counts, as the REST replies and STATE_SYNC carry them: objects keyed by the buddy's user
// id or the group session id, as text, holding only counts above zero.
#include <cstdint>

#include "db.h"
#include "json.h"

namespace olva {

Json unread_counts(Db& db, int64_t user_id);
Json group_unread_counts(Db& db, int64_t user_id);

}  // namespace olva
