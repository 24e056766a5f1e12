#pragma once
// The identifiers the server hands out: IM IDs, invite codes and opaque ids for messages,
// attachments and group sessions.
#include <string>
#include <string_view>

namespace olva {

// Nine random digits, the first never 0.
std::string random_im_id_digits();
// "483921774" -> "483 921 774".
std::string format_im_id(std::string_view digits);
// The digits of what a user typed, or "" when they are not exactly nine.
std::string im_id_digits(std::string_view typed);

// Twelve characters of an alphabet without look-alikes, in three groups: "K7QD-M2XP-9TRB".
std::string random_invite_code();
// A random UUID: letters, digits and "-" only, safe in window labels and file names.
std::string random_id();

}  // namespace olva
