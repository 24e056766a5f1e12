#pragma once
// Reading users and the relations between them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.h"

namespace olva {

struct User {
  int64_t id = 0;
  std::string email;
  std::string display_name;
  std::string im_id;  // formatted "XXX XXX XXX"
  int64_t token_generation = 0;
  int64_t avatar_version = 0;
};

std::optional<User> find_user(Db& db, int64_t id);
std::string display_name_of(Db& db, int64_t id);
// The digits of an IM ID that no user has yet.
std::string unused_im_id(Db& db);
bool are_buddies(Db& db, int64_t a, int64_t b);
std::vector<int64_t> buddies_of(Db& db, int64_t id);

// Trims white space at both ends.
std::string trimmed(const std::string& text);
// Counts code points, so that a limit on names means characters and not bytes.
size_t utf8_length(const std::string& text);
// A display name as the server keeps it: trimmed, 1 to 64 characters; a refusal otherwise.
std::string valid_display_name(const std::string& typed);

}  // namespace olva
