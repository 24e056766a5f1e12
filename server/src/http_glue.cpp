#include "http_glue.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "app.h"
#include "bearer.h"
#include "refusal.h"

namespace olva {
namespace {

// The request body, read by us so that an oversized one is never held in memory whole.
struct BodyBuffer {
  std::string data;
  size_t limit = 0;
  bool overflow = false;
};

constexpr const char* kBodyKey = "olva-body";

void add_common_headers(SoupServerMessage* msg) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  // The page is served from its own scheme; it sends no cookies, so any origin may read replies.
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
}

void answer(SoupServerMessage* msg, const Response& response) {
  add_common_headers(msg);
  soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  soup_server_message_set_response(msg, response.content_type.c_str(), SOUP_MEMORY_COPY, response.body.data(),
                                   response.body.size());
}

void answer_preflight(SoupServerMessage* msg) {
  add_common_headers(msg);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
  // The headers the page asks for are allowed: the replies carry no credentials a page could misuse.
  const char* asked = soup_message_headers_get_one(soup_server_message_get_request_headers(msg),
                                                   "Access-Control-Request-Headers");
  soup_message_headers_replace(headers, "Access-Control-Allow-Headers", asked && *asked ? asked : "Authorization, Content-Type");
  soup_message_headers_replace(headers, "Access-Control-Max-Age", "600");
  soup_server_message_set_status(msg, 200, nullptr);
  soup_server_message_set_response(msg, nullptr, SOUP_MEMORY_STATIC, nullptr, 0);
}

std::string path_of(SoupServerMessage* msg) {
  const char* path = g_uri_get_path(soup_server_message_get_uri(msg));
  return path ? path : "";
}

size_t body_limit(App& app, SoupServerMessage* msg) {
  auto match = app.router.match(soup_server_message_get_method(msg), path_of(msg));
  // An unknown route gets a small allowance, so that it is answered 404 and not 413.
  return match.route ? match.route->body_limit : kJsonBodyLimit;
}

void got_chunk(SoupServerMessage*, GBytes* chunk, gpointer data) {
  auto* body = static_cast<BodyBuffer*>(data);
  gsize size = 0;
  auto bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (body->overflow || body->data.size() + size > body->limit) {
    body->overflow = true;
    body->data.clear();
    return;
  }
  body->data.append(bytes, size);
}

void early_handler(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  App& app = *static_cast<App*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  size_t limit = body_limit(app, msg);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      static_cast<goffset>(limit) < soup_message_headers_get_content_length(headers)) {
    answer(msg, text_reply(413, "The request body is too large."));
    return;
  }
  auto owned = std::make_unique<BodyBuffer>();
  owned->limit = limit;
  BodyBuffer* body = owned.get();
  soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
  // The message owns the buffer from here on and frees it with itself.
  g_object_set_data_full(G_OBJECT(msg), kBodyKey, owned.release(),
                         [](gpointer p) { std::unique_ptr<BodyBuffer>(static_cast<BodyBuffer*>(p)); });
  g_signal_connect(msg, "got-chunk", G_CALLBACK(got_chunk), body);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

Request read_request(SoupServerMessage* msg, GHashTable* query) {
  Request request;
  request.method = soup_server_message_get_method(msg);
  request.path = path_of(msg);
  if (query) {
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, query);
    while (g_hash_table_iter_next(&it, &key, &value))
      request.query.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
  }
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) request.content_type = lower(type);
  if (const char* type = soup_message_headers_get_one(headers, "Content-Type")) request.content_type_header = type;
  if (const char* auth = soup_message_headers_get_one(headers, "Authorization")) request.authorization = auth;
  return request;
}

Response dispatch(App& app, Request& request, BodyBuffer* body) {
  auto match = app.router.match(request.method, request.path);
  if (!match.route)
    return match.path_known ? text_reply(405, "That method is not allowed here.") : text_reply(404, "Not found.");
  if (match.route->auth == Auth::bearer) request.user_id = authenticate(app, request.authorization);
  if (body && body->overflow) return text_reply(413, "The request body is too large.");
  if (body) request.body = std::move(body->data);
  request.params = std::move(match.params);
  return match.route->handler(app, request);
}

void handler(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer data) {
  App& app = *static_cast<App*>(data);
  Request request = read_request(msg, query);
  if (request.method == "OPTIONS") {
    answer_preflight(msg);
    return;
  }
  Response response;
  try {
    response = dispatch(app, request, static_cast<BodyBuffer*>(g_object_get_data(G_OBJECT(msg), kBodyKey)));
  } catch (const Refusal& refusal) {
    response = text_reply(refusal.status(), refusal.what());
  } catch (const std::exception& error) {
    g_printerr("[server] %s %s failed: %s\n", request.method.c_str(), request.path.c_str(), error.what());
    response = text_reply(500, "The server could not handle that request.");
  }
  answer(msg, response);
  if (app.options.log_requests)
    g_printerr("[server] %s %s -> %d user=%lld\n", request.method.c_str(), request.path.c_str(), response.status,
               static_cast<long long>(request.user_id));
}

}  // namespace

void attach_http(SoupServer* server, App& app) {
  soup_server_add_early_handler(server, nullptr, early_handler, &app, nullptr);
  soup_server_add_handler(server, nullptr, handler, &app, nullptr);
}

}  // namespace olva
