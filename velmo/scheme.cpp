#include "scheme.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gobject_ref.hpp"
#include "shell.hpp"
#include "velmo/page_files.hpp"
#include "window.hpp"

namespace velmo {
namespace {

void respond(WebKitURISchemeRequest* request, guint status, const char* reason, const std::string& mime,
             std::string body) {
  auto owned = std::make_unique<std::string>(std::move(body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      +[](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); }, owned.get());
  owned.release();
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  auto response = GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  // fetch() sees no type unless the header is there as well (no policy header is ever sent).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
  return body;
}

// POST olva://localhost/__velmo/ipc: Velmo-Cmd names the command, Velmo-Args carries the other
// arguments (URI-encoded JSON), the body is `data`. 200 with the JSON value, or 400 with the error text.
void binary_ipc(Shell& shell, WebKitURISchemeRequest* request) {
  auto pending = std::shared_ptr<WebKitURISchemeRequest>(
      WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), [](WebKitURISchemeRequest* r) { g_object_unref(r); });
  ReplySink sink = [pending](Outcome outcome) {
    if (outcome.ok)
      respond(pending.get(), 200, "OK", "application/json",
              outcome.value.dump(-1, ' ', false, Json::error_handler_t::replace));
    else
      respond(pending.get(), 400, "Bad Request", "text/plain", outcome.error);
  };
  const Window* window = shell.find(webkit_uri_scheme_request_get_web_view(request));
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* cmd = headers ? soup_message_headers_get_one(headers, "Velmo-Cmd") : nullptr;
  const char* encoded = headers ? soup_message_headers_get_one(headers, "Velmo-Args") : nullptr;
  if (!window || !cmd) {
    sink(Outcome::failure("invalid IPC request: no Velmo-Cmd header or no window"));
    return;
  }
  g_autofree char* decoded = encoded ? g_uri_unescape_string(encoded, nullptr) : nullptr;
  Json args = decoded ? Json::parse(decoded, nullptr, false) : Json::object();
  if (!args.is_object()) {
    sink(Outcome::failure("invalid IPC request: Velmo-Args is not a JSON object"));
    return;
  }
  const std::vector<std::uint8_t> body = read_body(request);
  shell.dispatcher().dispatch(window->caller(), cmd, std::move(args), &body, std::move(sink));
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (method && std::strcmp(method, "POST") == 0 && path && std::strcmp(path, kBinaryIpcPath) == 0) {
    binary_ipc(shell, request);
    return;
  }
  PageFile file = lookupPageFile(shell.context().assets, webkit_uri_scheme_request_get_uri(request));
  respond(request, 200, "OK", file.mime, std::move(file.body));
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, Shell& shell) {
  webkit_web_context_register_uri_scheme(context, kScheme, serve, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace velmo
