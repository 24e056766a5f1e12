#include "bearer.h"

#include <strings.h>

#include "app.h"
#include "refusal.h"
#include "users.h"

namespace olva {
namespace {

constexpr int64_t kTokenLifetime = 30LL * 24 * 3600;

}  // namespace

std::optional<int64_t> user_of_token(App& app, const std::string& token) {
  auto claims = app.signer.verify(token, app.now());
  if (!claims) return std::nullopt;
  auto user = find_user(app.db, claims->user_id);
  if (!user || user->token_generation != claims->generation) return std::nullopt;
  return user->id;
}

int64_t authenticate(App& app, const std::string& authorization) {
  constexpr size_t kScheme = 7;  // "Bearer "
  if (authorization.size() > kScheme && strncasecmp(authorization.c_str(), "Bearer ", kScheme) == 0)
    if (auto user = user_of_token(app, trimmed(authorization.substr(kScheme)))) return *user;
  throw Refusal(401, "bad token");
}

std::string issue_token(App& app, int64_t user_id) {
  auto user = find_user(app.db, user_id);
  return app.signer.sign({user_id, user ? user->token_generation : 0, app.now() + kTokenLifetime});
}

}  // namespace olva
