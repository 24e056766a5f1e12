// Registration (invite only) and sign-in. Neither needs a token; both answer with a fresh one.
#include <algorithm>
#include <cctype>

#include "app.h"
#include "bearer.h"
#include "password.h"
#include "refusal.h"
#include "routes.h"
#include "users.h"

namespace olva {
namespace {

constexpr size_t kPasswordLimit = 1024;

std::string normalised_email(const std::string& typed) {
  std::string email = trimmed(typed);
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  return email;
}

std::string valid_email(const std::string& typed) {
  std::string email = normalised_email(typed);
  size_t at = email.find('@');
  if (email.size() > 254 || at == std::string::npos || at == 0 || at == email.size() - 1 ||
      email.find_first_of(" \t\r\n") != std::string::npos)
    throw Refusal(400, "Enter a valid email address.");
  return email;
}

void check_password(const std::string& password) {
  if (password.empty()) throw Refusal(400, "Enter a password.");
  if (password.size() > kPasswordLimit) throw Refusal(400, "The password is too long.");
}

Response register_user(App& app, Request& request) {
  Json body = request.json_object();
  std::string email = valid_email(require_string(body, "email"));
  std::string password = require_string(body, "password");
  check_password(password);
  std::string name = valid_display_name(require_string(body, "displayName"));
  std::string code = trimmed(require_string(body, "inviteCode"));
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
  if (code.empty()) throw Refusal(400, "Enter an invite code.");

  std::string hash = hash_password(password);  // slow: outside the transaction
  Transaction tx(app.db);
  auto invite = app.db.prepare(
      "SELECT 1 FROM invites WHERE code = ? AND used_at IS NULL AND revoked_at IS NULL AND expires_at > ?");
  if (!invite.bind(1, code).bind(2, app.now()).step())
    throw Refusal(400, "That invite code is not valid or has expired.");
  auto taken = app.db.prepare("SELECT 1 FROM users WHERE email = ?");
  if (taken.bind(1, email).step()) throw Refusal(409, "That email address is already registered.");

  app.db.prepare("INSERT INTO users (email, password_hash, display_name, im_id, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind(1, email).bind(2, hash).bind(3, name).bind(4, unused_im_id(app.db)).bind(5, app.now()).run();
  int64_t user_id = app.db.last_insert_id();
  app.db.prepare("UPDATE invites SET used_at = ?, used_by = ? WHERE code = ?")
      .bind(1, app.now()).bind(2, user_id).bind(3, code).run();
  tx.commit();
  return json_reply({{"token", issue_token(app, user_id)}});
}

Response login(App& app, Request& request) {
  Json body = request.json_object();
  std::string email = normalised_email(require_string(body, "email"));
  std::string password = require_string(body, "password");
  auto row = app.db.prepare("SELECT id, password_hash FROM users WHERE email = ?");
  if (password.size() > kPasswordLimit || !row.bind(1, email).step() || !verify_password(row.text(1), password))
    throw Refusal(400, "Invalid email or password.");
  return json_reply({{"token", issue_token(app, row.integer(0))}});
}

}  // namespace

void add_auth_routes(Router& router) {
  router.add({"POST", "/auth/register", Auth::none, kJsonBodyLimit, register_user});
  router.add({"POST", "/auth/login", Auth::none, kJsonBodyLimit, login});
}

}  // namespace olva
