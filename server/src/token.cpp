#include "token.h"

#include <sodium.h>

#include "base64url.h"
#include "json.h"

namespace olva {
namespace {

const std::string kHeader = R"({"alg":"HS256","typ":"JWT"})";

std::optional<int64_t> positive_integer(const Json& value) {
  if (value.is_number_integer() && value.get<int64_t>() > 0) return value.get<int64_t>();
  return std::nullopt;
}

}  // namespace

TokenSigner::TokenSigner(std::vector<uint8_t> secret) : secret_(std::move(secret)) {}

std::string TokenSigner::mac(const std::string& signing_input) const {
  crypto_auth_hmacsha256_state state;
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_init(&state, secret_.data(), secret_.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signing_input.data()),
                                signing_input.size());
  crypto_auth_hmacsha256_final(&state, out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string TokenSigner::sign(const TokenClaims& claims) const {
  Json payload = {{"sub", claims.user_id}, {"gen", claims.generation}, {"exp", claims.expires_at}};
  std::string input = base64url_encode(kHeader) + "." + base64url_encode(payload.dump());
  return input + "." + base64url_encode(mac(input));
}

std::optional<TokenClaims> TokenSigner::verify(const std::string& token, int64_t now) const {
  auto first = token.find('.');
  auto second = first == std::string::npos ? first : token.find('.', first + 1);
  if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) return std::nullopt;

  auto header = base64url_decode(std::string_view(token).substr(0, first));
  auto payload = base64url_decode(std::string_view(token).substr(first + 1, second - first - 1));
  auto signature = base64url_decode(std::string_view(token).substr(second + 1));
  if (!header || !payload || !signature || signature->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;

  std::string expected = mac(token.substr(0, second));
  if (sodium_memcmp(expected.data(), signature->data(), expected.size()) != 0) return std::nullopt;

  Json head = Json::parse(*header, nullptr, false);
  Json body = Json::parse(*payload, nullptr, false);
  if (!head.is_object() || head.value("alg", "") != "HS256" || !body.is_object()) return std::nullopt;
  auto sub = positive_integer(body.value("sub", Json()));
  auto exp = positive_integer(body.value("exp", Json()));
  Json gen = body.value("gen", Json());
  if (!sub || !exp || !gen.is_number_integer() || *exp <= now) return std::nullopt;
  return TokenClaims{*sub, gen.get<int64_t>(), *exp};
}

}  // namespace olva
