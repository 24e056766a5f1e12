#include "users.h"

#include <glib.h>

#include "identifiers.h"
#include "refusal.h"

namespace olva {

std::optional<User> find_user(Db& db, int64_t id) {
  auto row = db.prepare(
      "SELECT id, email, display_name, im_id, token_generation, avatar_version FROM users WHERE id = ?");
  if (!row.bind(1, id).step()) return std::nullopt;
  return User{row.integer(0), row.text(1), row.text(2), format_im_id(row.text(3)), row.integer(4),
              row.integer(5)};
}

std::string display_name_of(Db& db, int64_t id) {
  auto row = db.prepare("SELECT display_name FROM users WHERE id = ?");
  return row.bind(1, id).step() ? row.text(0) : std::string();
}

std::string unused_im_id(Db& db) {
  for (;;) {
    std::string digits = random_im_id_digits();
    auto taken = db.prepare("SELECT 1 FROM users WHERE im_id = ?");
    if (!taken.bind(1, digits).step()) return digits;
  }
}

bool are_buddies(Db& db, int64_t a, int64_t b) {
  auto row = db.prepare("SELECT 1 FROM buddies WHERE user_id = ? AND buddy_id = ?");
  return row.bind(1, a).bind(2, b).step();
}

std::vector<int64_t> buddies_of(Db& db, int64_t id) {
  std::vector<int64_t> ids;
  auto rows = db.prepare("SELECT buddy_id FROM buddies WHERE user_id = ? ORDER BY buddy_id");
  rows.bind(1, id);
  while (rows.step()) ids.push_back(rows.integer(0));
  return ids;
}

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  size_t start = text.find_first_not_of(blanks);
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

size_t utf8_length(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string valid_display_name(const std::string& typed) {
  std::string name = trimmed(typed);
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    throw Refusal(400, "The display name is not valid text.");
  if (name.empty()) throw Refusal(400, "Enter a display name.");
  if (utf8_length(name) > 64) throw Refusal(400, "The display name is too long (64 characters at most).");
  return name;
}

}  // namespace olva
