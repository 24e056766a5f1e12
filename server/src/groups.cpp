#include "groups.h"

#include "app.h"

namespace olva {

std::vector<Member> members_of(Db& db, const std::string& session_id) {
  std::vector<Member> members;
  auto rows = db.prepare(
      "SELECT m.user_id, u.display_name, m.role, m.status, m.disconnected FROM group_members m "
      "JOIN users u ON u.id = m.user_id WHERE m.session_id = ? ORDER BY m.position, m.user_id");
  rows.bind(1, session_id);
  while (rows.step()) members.push_back({rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.integer(4) != 0});
  return members;
}

std::set<int64_t> member_ids(Db& db, const std::string& session_id) {
  std::set<int64_t> ids;
  for (const Member& member : members_of(db, session_id)) ids.insert(member.user_id);
  return ids;
}

std::optional<Member> membership(Db& db, const std::string& session_id, int64_t user_id) {
  for (Member& member : members_of(db, session_id))
    if (member.user_id == user_id) return member;
  return std::nullopt;
}

Json participant_list(Db& db, const std::string& session_id) {
  Json list = Json::array();
  for (const Member& member : members_of(db, session_id))
    list.push_back({{"userId", member.user_id}, {"name", member.name}, {"status", member.status}, {"role", member.role}});
  return list;
}

bool leave_group(App& app, const std::string& session_id, int64_t user_id) {
  Transaction tx(app.db);
  auto member = membership(app.db, session_id, user_id);
  if (!member) return false;
  app.db.prepare("DELETE FROM group_members WHERE session_id = ? AND user_id = ?").bind(1, session_id).bind(2, user_id).run();
  std::set<int64_t> remaining = member_ids(app.db, session_id);
  if (remaining.empty())
    app.db.prepare("UPDATE group_sessions SET ended_at = ? WHERE id = ?").bind(1, app.now()).bind(2, session_id).run();
  tx.commit();
  app.hub.send_to_users(remaining, frame("GROUP_PARTICIPANT_LEFT", {{"sessionId", session_id},
                                                                    {"userId", user_id},
                                                                    {"name", member->name},
                                                                    {"reason", "left"},
                                                                    {"tsUnix", app.now()}}));
  return true;
}

}  // namespace olva
