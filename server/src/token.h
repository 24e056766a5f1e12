#pragma once
// Session tokens: HS256 JWTs whose payload names the user (`sub`, a number), the user's token
// generation (`gen`, raised to revoke every earlier token) and an expiry (`exp`, Unix seconds).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace olva {

struct TokenClaims {
  int64_t user_id = 0;
  int64_t generation = 0;
  int64_t expires_at = 0;
};

class TokenSigner {
 public:
  explicit TokenSigner(std::vector<uint8_t> secret);
  std::string sign(const TokenClaims& claims) const;
  // The claims of a well-formed token with a valid signature that has not expired at `now`.
  std::optional<TokenClaims> verify(const std::string& token, int64_t now) const;

 private:
  std::string mac(const std::string& signing_input) const;
  std::vector<uint8_t> secret_;
};

}  // namespace olva
