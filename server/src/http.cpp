#include "http.h"

#include "refusal.h"

namespace olva {

Json Request::json_object() const {
  if (content_type != "application/json") throw Refusal(415, "Send the body as application/json.");
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) throw Refusal(400, "The body is not a JSON object.");
  return value;
}

std::optional<std::string> Request::query_value(const std::string& key) const {
  auto it = query.find(key);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

Response json_reply(const Json& value) { return {200, "application/json", value.dump()}; }

// 200 with an empty body rather than 204: libsoup 3.2's server closes the connection after every
// 204 (the response has no length, so it counts as framed by the close), and a client that reuses
// it meanwhile sees a reset.
Response no_content() { return {200, "text/plain; charset=utf-8", ""}; }

Response bytes_reply(std::string content_type, std::string body) {
  return {200, std::move(content_type), std::move(body)};
}

Response text_reply(int status, const std::string& text) {
  return {status, "text/plain; charset=utf-8", text};
}

int64_t require_id(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer() || it->get<int64_t>() <= 0)
    throw Refusal(400, std::string(key) + " must be a positive whole number.");
  return it->get<int64_t>();
}

std::string require_string(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) throw Refusal(400, std::string(key) + " must be a text.");
  return it->get<std::string>();
}

}  // namespace olva
