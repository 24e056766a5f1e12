#include "bench_client.h"

#include <glib/gstdio.h>
#include <sys/prctl.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

void guarded(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "client callback failed: %s\n", error.what());
    std::abort();
  }
}

void spin_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

bool spin_until(const std::function<bool()>& done, const std::function<int()>& progress, int idle_seconds) {
  struct Watch {
    const std::function<int()>* progress;
    int last;
    int idle = 0;
    int limit;
    bool stalled = false;
  } watch{&progress, progress(), 0, idle_seconds};
  guint timer = g_timeout_add_seconds(1, [](gpointer data) -> gboolean {
    auto* w = static_cast<Watch*>(data);
    int now = (*w->progress)();
    w->idle = now == w->last ? w->idle + 1 : 0;
    w->last = now;
    w->stalled = w->idle >= w->limit;
    return G_SOURCE_CONTINUE;
  }, &watch);
  while (!done() && !watch.stalled) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(timer);
  return done();
}

void later(std::function<void()> call) {
  auto owned = std::make_unique<std::function<void()>>(std::move(call));
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    guarded(*static_cast<std::function<void()>*>(data));
    return G_SOURCE_REMOVE;
  }, owned.release(), [](gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); });
}

void unref_later(gpointer object) {
  later([object] { g_object_unref(object); });
}

ChildServer::ChildServer(const std::string& binary) : binary_(binary) {
  g_autofree char* dir = g_dir_make_tmp("olva-server-bench-XXXXXX", nullptr);
  if (!dir) throw std::runtime_error("cannot make a temporary folder");
  data_dir_ = dir;
  const char* argv[] = {binary_.c_str(), "--listen", "127.0.0.1:0", "--data", data_dir_.c_str(), "--quiet", nullptr};
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  // The server goes with the benchmark, even when the benchmark dies.
  g_subprocess_launcher_set_child_setup(launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
  child_ = g_subprocess_launcher_spawnv(launcher, argv, &error);
  if (!child_) throw std::runtime_error(std::string("cannot start olva-server: ") + error->message);
  g_autoptr(GDataInputStream) lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(child_));
  g_autofree char* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr);
  std::string text = line ? line : "";
  const std::string prefix = "listening on ";
  if (text.rfind(prefix, 0) != 0) throw std::runtime_error("olva-server did not start");
  base_ = text.substr(prefix.size());
}

ChildServer::~ChildServer() {
  if (child_) {
    g_subprocess_send_signal(child_, SIGTERM);
    g_subprocess_wait(child_, nullptr, nullptr);
    g_object_unref(child_);
  }
  for (const char* name : {"olva.db", "olva.db-wal", "olva.db-shm", "token-secret"})
    g_remove((data_dir_ + "/" + name).c_str());
  g_rmdir(data_dir_.c_str());
}

std::string ChildServer::invite() {
  const char* argv[] = {binary_.c_str(), "invite", "--data", data_dir_.c_str(), nullptr};
  g_autoptr(GSubprocess) child = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  g_autofree char* out = nullptr;
  if (!child || !g_subprocess_communicate_utf8(child, nullptr, nullptr, &out, nullptr, nullptr) || !out)
    throw std::runtime_error("olva-server invite failed");
  std::string code = out;
  while (!code.empty() && (code.back() == '\n' || code.back() == ' ')) code.pop_back();
  return code;
}

Rest::Rest(std::string base, int connections) : base_(std::move(base)) {
  session_ = soup_session_new_with_options("max-conns", connections, "max-conns-per-host", connections, "timeout", 0, nullptr);
}

Rest::~Rest() { g_object_unref(session_); }

namespace {

SoupMessage* make_message(const std::string& url, const char* method, const std::string& token, const std::string* body,
                          const char* content_type = "application/json") {
  SoupMessage* msg = soup_message_new(method, url.c_str());
  if (!token.empty())
    soup_message_headers_replace(soup_message_get_request_headers(msg), "Authorization", ("Bearer " + token).c_str());
  if (body) {
    g_autoptr(GBytes) bytes = g_bytes_new(body->data(), body->size());
    soup_message_set_request_body_from_bytes(msg, content_type, bytes);
  }
  return msg;
}

SoupMessage* make_message(const std::string& url, const char* method, const std::string& token, const Json* body) {
  std::string text = body ? body->dump() : "";
  return make_message(url, method, token, body ? &text : nullptr);
}

}  // namespace

Json Rest::call(const char* method, const std::string& path, const std::string& token, const Json* body, int* status) {
  g_autoptr(SoupMessage) msg = make_message(base_ + path, method, token, body);
  struct Pending {
    bool done = false;
    GBytes* bytes = nullptr;
  } pending;
  soup_session_send_and_read_async(session_, msg, G_PRIORITY_DEFAULT, nullptr,
                                   [](GObject* source, GAsyncResult* result, gpointer data) {
                                     auto* p = static_cast<Pending*>(data);
                                     p->bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
                                     p->done = true;
                                   },
                                   &pending);
  spin_until([&] { return pending.done; });
  if (status) *status = static_cast<int>(soup_message_get_status(msg));
  std::string text;
  if (pending.bytes) {
    gsize size = 0;
    auto data = static_cast<const char*>(g_bytes_get_data(pending.bytes, &size));
    text.assign(data ? data : "", size);
    g_bytes_unref(pending.bytes);
  }
  return Json::parse(text, nullptr, false);
}

void Rest::post_async(const std::string& path, const std::string& token, const Json& body, Answer done) {
  std::string text = body.dump();
  send_async("POST", path, token, &text, "application/json", std::move(done));
}

void Rest::send_async(const char* method, const std::string& path, const std::string& token, const std::string* body,
                      const char* content_type, Answer done) {
  SoupMessage* msg = make_message(base_ + path, method, token, body, content_type);
  auto callback = std::make_unique<Answer>(std::move(done));
  soup_session_send_and_read_async(session_, msg, G_PRIORITY_DEFAULT, nullptr,
                                   [](GObject* source, GAsyncResult* result, gpointer data) {
                                     std::unique_ptr<Answer> call(static_cast<Answer*>(data));
                                     SoupMessage* message = soup_session_get_async_result_message(SOUP_SESSION(source), result);
                                     g_autoptr(GError) error = nullptr;
                                     g_autoptr(GBytes) bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
                                     if (error) std::fprintf(stderr, "request failed: %s\n", error->message);
                                     int status = message ? static_cast<int>(soup_message_get_status(message)) : 0;
                                     if (message) g_object_unref(message);
                                     gsize size = 0;
                                     auto text = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
                                     guarded([&] { (*call)(status, Json::parse(std::string(text ? text : "", size), nullptr, false)); });
                                   },
                                   callback.release());
}

std::vector<User> sign_up(ChildServer& server, Rest& rest, int count) {
  std::vector<User> users;
  std::string code = server.invite();
  for (int i = 0; i < count; ++i) {
    Json body = {{"email", "user" + std::to_string(i) + "@bench.test"}, {"password", "bench password"},
                 {"displayName", "User " + std::to_string(i)}, {"inviteCode", code}};
    User user;
    user.token = rest.call("POST", "/auth/register", "", &body).value("token", "");
    Json me = rest.call("GET", "/me", user.token, nullptr);
    user.id = me.value("userId", 0);
    user.im_id = me.value("imId", "");
    if (user.token.empty() || user.id == 0) throw std::runtime_error("registration failed");
    users.push_back(user);
    if (i + 1 < count) code = rest.call("POST", "/invites", user.token, nullptr).value("code", "");
  }
  return users;
}

void befriend(Rest& rest, const User& a, const User& b) {
  Json request = {{"imId", b.im_id}};
  Json accept = {{"fromUserId", a.id}};
  int asked = 0, accepted = 0;
  rest.call("POST", "/buddies/request", a.token, &request, &asked);
  rest.call("POST", "/buddies/accept", b.token, &accept, &accepted);
  if (asked != 200 || accepted != 200) throw std::runtime_error("befriending failed");
}

void open_socket(Rest& rest, std::function<void(SoupWebsocketConnection*)> done) {
  std::string url = "ws" + rest.base().substr(4) + "/ws";
  g_autoptr(SoupMessage) msg = soup_message_new("GET", url.c_str());
  auto callback = std::make_unique<std::function<void(SoupWebsocketConnection*)>>(std::move(done));
  soup_session_websocket_connect_async(
      rest.session(), msg, "olva://localhost", nullptr, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(SoupWebsocketConnection*)>> call(
            static_cast<std::function<void(SoupWebsocketConnection*)>*>(data));
        SoupWebsocketConnection* socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
        // Frames of any size are the server's business to refuse; the client takes what comes.
        if (socket) soup_websocket_connection_set_max_incoming_payload_size(socket, 0);
        (*call)(socket);
      },
      callback.release());
}

std::vector<SoupWebsocketConnection*> open_sockets(Rest& rest, size_t count) {
  std::vector<SoupWebsocketConnection*> sockets(count, nullptr);
  size_t pending = count;
  for (size_t i = 0; i < count; ++i)
    open_socket(rest, [&, i](SoupWebsocketConnection* socket) {
      sockets[i] = socket;
      --pending;
    });
  spin_until([&] { return pending == 0; });
  return sockets;
}

void send_frame(SoupWebsocketConnection* socket, const char* type, const Json& data) {
  if (soup_websocket_connection_get_state(socket) != SOUP_WEBSOCKET_STATE_OPEN) return;
  soup_websocket_connection_send_text(socket, Json{{"type", type}, {"data", data}}.dump().c_str());
}

namespace {

template <typename Handler>
void forget(gpointer data, GClosure*) {
  std::unique_ptr<Handler>(static_cast<Handler*>(data));
}

}  // namespace

std::string type_of(const Json& frame) {
  if (!frame.is_object()) return "";
  auto it = frame.find("type");
  return it != frame.end() && it->is_string() ? it->get<std::string>() : "";
}

gulong on_frames(SoupWebsocketConnection* socket, FrameHandler handler) {
  auto owned = std::make_unique<FrameHandler>(std::move(handler));
  return g_signal_connect_data(
      socket, "message", G_CALLBACK(+[](SoupWebsocketConnection* s, gint type, GBytes* message, gpointer data) {
        if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize size = 0;
        auto bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
        std::string text(bytes ? bytes : "", size);
        // A copy: the handler may disconnect itself.
        FrameHandler call = *static_cast<FrameHandler*>(data);
        guarded([&] { call(s, Json::parse(text, nullptr, false), text); });
      }),
      owned.release(), forget<FrameHandler>, GConnectFlags(0));
}

gulong on_closed(SoupWebsocketConnection* socket, CloseHandler handler) {
  auto owned = std::make_unique<CloseHandler>(std::move(handler));
  return g_signal_connect_data(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* s, gpointer data) {
                                 CloseHandler call = *static_cast<CloseHandler*>(data);
                                 guarded([&] { call(s); });
                               }),
                               owned.release(), forget<CloseHandler>, GConnectFlags(0));
}
