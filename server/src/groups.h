#pragma once
// Group sessions as stored: members with their role ("creator", "member") and status ("active",
// "pending"). A session ends when its last member leaves; its history stays.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db.h"
#include "json.h"

namespace olva {

struct App;

struct Member {
  int64_t user_id = 0;
  std::string name;
  std::string role;
  std::string status;
  bool disconnected = false;
};

std::vector<Member> members_of(Db& db, const std::string& session_id);
std::set<int64_t> member_ids(Db& db, const std::string& session_id);
std::optional<Member> membership(Db& db, const std::string& session_id, int64_t user_id);
// The participant list that GROUP_SESSION_CREATED and GROUP_SESSION_JOINED carry.
Json participant_list(Db& db, const std::string& session_id);
// Takes the user out of the session, ends it when nobody is left, and tells the others.
// False when the user was not a member.
bool leave_group(App& app, const std::string& session_id, int64_t user_id);

}  // namespace olva
