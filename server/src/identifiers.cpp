#include "identifiers.h"

#include <glib.h>
#include <sodium.h>

#include <cctype>

namespace olva {

std::string random_im_id_digits() {
  std::string digits(1, static_cast<char>('1' + randombytes_uniform(9)));
  for (int i = 1; i < 9; ++i) digits += static_cast<char>('0' + randombytes_uniform(10));
  return digits;
}

std::string format_im_id(std::string_view digits) {
  if (digits.size() != 9) return std::string(digits);
  return std::string(digits.substr(0, 3)) + " " + std::string(digits.substr(3, 3)) + " " +
         std::string(digits.substr(6, 3));
}

std::string im_id_digits(std::string_view typed) {
  std::string digits;
  for (char c : typed) {
    if (std::isdigit(static_cast<unsigned char>(c)))
      digits += c;
    else if (!std::isspace(static_cast<unsigned char>(c)))
      return "";
  }
  return digits.size() == 9 ? digits : "";
}

std::string random_invite_code() {
  static constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  std::string code;
  for (int i = 0; i < 12; ++i) {
    if (i > 0 && i % 4 == 0) code += '-';
    code += kAlphabet[randombytes_uniform(static_cast<uint32_t>(kAlphabet.size()))];
  }
  return code;
}

std::string random_id() {
  g_autofree char* uuid = g_uuid_string_random();
  return uuid;
}

}  // namespace olva
