#include "unread.h"

#include <string>

namespace olva {

Json unread_counts(Db& db, int64_t user_id) {
  Json counts = Json::object();
  auto rows = db.prepare(
      "SELECT m.from_id, COUNT(*) FROM messages m JOIN buddies b ON b.user_id = m.to_id AND b.buddy_id = m.from_id "
      "WHERE m.to_id = ? AND m.read_at IS NULL GROUP BY m.from_id ORDER BY m.from_id");
  rows.bind(1, user_id);
  while (rows.step()) counts[std::to_string(rows.integer(0))] = rows.integer(1);
  return counts;
}

Json group_unread_counts(Db& db, int64_t user_id) {
  Json counts = Json::object();
  auto rows = db.prepare(
      "SELECT gm.session_id, COUNT(*) FROM group_members me "
      "JOIN group_messages gm ON gm.session_id = me.session_id AND gm.seq > me.last_read_seq AND gm.from_id != me.user_id "
      "WHERE me.user_id = ? GROUP BY gm.session_id ORDER BY gm.session_id");
  rows.bind(1, user_id);
  while (rows.step()) counts[rows.text(0)] = rows.integer(1);
  return counts;
}

}  // namespace olva
