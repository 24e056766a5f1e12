#pragma once
// What a REST handler sees and answers: a parsed request and a response value.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json.h"

namespace olva {

struct Request {
  std::string method;
  std::string path;
  std::map<std::string, std::string> query;
  std::vector<std::string> params;   // the {…} segments of the route pattern, decoded
  std::string content_type;          // the media type, lower-cased, without parameters
  std::string content_type_header;   // the header as sent (multipart needs its boundary)
  std::string authorization;
  std::string body;
  int64_t user_id = 0;               // set by bearer authentication

  // The body as a JSON object; a refusal for anything else.
  Json json_object() const;
  std::optional<std::string> query_value(const std::string& key) const;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
};

Response json_reply(const Json& value);
// A success without content, for the routes whose reply the client does not read.
Response no_content();
Response bytes_reply(std::string content_type, std::string body);
Response text_reply(int status, const std::string& text);

// Field readers for JSON bodies: each refuses (400) a missing field or one of the wrong type.
int64_t require_id(const Json& body, const char* key);
std::string require_string(const Json& body, const char* key);

}  // namespace olva
