#include "harness.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <chrono>

#include "db.h"
#include "invites.h"

namespace olva::test {

bool run_until(const std::function<bool()>& done) {
  // A bound for a broken test, not a measurement: a healthy wait ends in milliseconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "gave up waiting";
      return false;
    }
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return true;
}

std::string png_bytes() { return StockAvatars().placeholder_png(); }

std::string jpeg_bytes() { return std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9", 22); }

int64_t count_rows(App& app, const std::string& table) {
  auto row = app.db.prepare("SELECT COUNT(*) FROM " + table);
  row.step();
  return row.integer(0);
}

std::string snapshot(TestServer& server) {
  std::string text;
  for (const char* table : {"users", "invites", "buddy_requests", "buddies", "messages", "attachments", "blobs",
                            "avatars", "group_sessions", "group_members", "group_messages", "message_attachments"})
    text += std::string(table) + "=" + std::to_string(count_rows(server.app(), table)) + " ";
  auto rows = server.app().db.prepare("SELECT display_name, avatar_version, token_generation FROM users ORDER BY id");
  while (rows.step())
    text += rows.text(0) + "/" + std::to_string(rows.integer(1)) + "/" + std::to_string(rows.integer(2)) + " ";
  return text;
}

TempDir::TempDir() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* dir = g_dir_make_tmp("olva-server-test-XXXXXX", &error);
  path_ = dir ? dir : "";
}

TempDir::~TempDir() {
  g_autoptr(GFile) root = g_file_new_for_path(path_.c_str());
  std::function<void(GFile*)> remove = [&](GFile* file) {
    g_autoptr(GFileEnumerator) children =
        g_file_enumerate_children(file, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    if (children) {
      GFile* child = nullptr;
      while (g_file_enumerator_iterate(children, nullptr, &child, nullptr, nullptr) && child) remove(child);
    }
    g_file_delete(file, nullptr, nullptr);
  };
  remove(root);
}

std::string Reply::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return "";
}

TestServer::TestServer(bool test_hooks) : test_hooks_(test_hooks) {
  session_ = soup_session_new_with_options("max-conns", 1000, "max-conns-per-host", 1000, nullptr);
  start(0);
}

TestServer::~TestServer() {
  server_.reset();
  // Let the sockets finish closing before the session goes.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  g_object_unref(session_);
}

void TestServer::start(int port) {
  Options options;
  options.port = port;
  options.data_dir = dir_.path();
  options.test_hooks = test_hooks_;
  options.log_requests = false;
  server_ = std::make_unique<Server>(options);
  base_ = server_->listen();
}

void TestServer::restart() {
  int port = std::stoi(base_.substr(base_.rfind(':') + 1));
  server_.reset();
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  start(port);
}

Reply TestServer::raw(const std::string& method, const std::string& path, const std::string& token,
                      const std::string& content_type, const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& headers) {
  g_autoptr(SoupMessage) msg = soup_message_new(method.c_str(), (base_ + path).c_str());
  if (!msg) {
    ADD_FAILURE() << "bad address " << path;
    return {};
  }
  if (!token.empty())
    soup_message_headers_replace(soup_message_get_request_headers(msg), "Authorization", ("Bearer " + token).c_str());
  for (const auto& [name, value] : headers)
    soup_message_headers_replace(soup_message_get_request_headers(msg), name.c_str(), value.c_str());
  if (!content_type.empty() || !body.empty()) {
    g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg, content_type.empty() ? nullptr : content_type.c_str(), bytes);
  }
  struct Pending {
    bool done = false;
    GBytes* bytes = nullptr;
  } pending;
  soup_session_send_and_read_async(
      session_, msg, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
        p->done = true;
      },
      &pending);
  run_until([&] { return pending.done; });
  Reply reply;
  reply.status = static_cast<int>(soup_message_get_status(msg));
  reply.connection_id = soup_message_get_connection_id(msg);
  if (pending.bytes) {
    gsize size = 0;
    auto data = static_cast<const char*>(g_bytes_get_data(pending.bytes, &size));
    reply.body.assign(data ? data : "", size);
    g_bytes_unref(pending.bytes);
  }
  SoupMessageHeaders* response_headers = soup_message_get_response_headers(msg);
  if (const char* type = soup_message_headers_get_one(response_headers, "Content-Type")) reply.content_type = type;
  soup_message_headers_foreach(
      response_headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<Reply*>(data)->headers.emplace_back(name, value);
      },
      &reply);
  return reply;
}

Reply TestServer::request(const std::string& method, const std::string& path, const std::string& token,
                          const std::optional<Json>& body) {
  return raw(method, path, token, body ? "application/json" : "", body ? body->dump() : "");
}

Reply TestServer::upload(const std::string& token, const std::string& filename, const std::string& type,
                         const std::string& bytes) {
  const std::string boundary = "----olva-test-boundary";
  std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
                     "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
  return raw("POST", "/attachments", token, "multipart/form-data; boundary=" + boundary, body);
}

std::string TestServer::invite() {
  Transaction tx(app().db);
  std::string code = create_invite(app().db, 0, app().now());
  tx.commit();
  return code;
}

Account TestServer::signup(const std::string& name) {
  Account account;
  account.name = name;
  account.email = name + "@example.test";
  account.password = "pw " + name;
  Reply reply = request("POST", "/auth/register", "",
                        Json{{"email", account.email}, {"password", account.password}, {"displayName", name},
                             {"inviteCode", invite()}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  account.token = reply.json().value("token", "");
  Json me = request("GET", "/me", account.token).json();
  account.id = me.value("userId", 0);
  account.im_id = me.value("imId", "");
  return account;
}

void TestServer::befriend(Account& a, Account& b) {
  EXPECT_EQ(request("POST", "/buddies/request", a.token, Json{{"imId", b.im_id}}).status / 100, 2);
  EXPECT_EQ(request("POST", "/buddies/accept", b.token, Json{{"fromUserId", a.id}}).status / 100, 2);
}

std::unique_ptr<Socket> TestServer::connect() {
  std::string url = base_;
  url.replace(0, 4, "ws");
  g_autoptr(SoupMessage) msg = soup_message_new("GET", (url + "/ws").c_str());
  struct Pending {
    bool done = false;
    SoupWebsocketConnection* connection = nullptr;
  } pending;
  soup_session_websocket_connect_async(
      session_, msg, "olva://localhost", nullptr, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->connection = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
        p->done = true;
      },
      &pending);
  run_until([&] { return pending.done; });
  EXPECT_NE(pending.connection, nullptr);
  return std::make_unique<Socket>(pending.connection);
}

std::unique_ptr<Socket> TestServer::online(const Account& account) {
  auto socket = connect();
  socket->send("HELLO", {{"token", account.token}, {"device", "desktop"}, {"client", "velmo-main"}});
  socket->next("STATE_SYNC");
  return socket;
}

std::vector<Json> TestServer::sent_to(int64_t user_id, const std::string& type) {
  std::vector<Json> frames;
  if (const FrameLog* log = app().hub.frames_of(user_id))
    for (const Json& frame : log->sent)
      if (frame["type"] == type) frames.push_back(frame["data"]);
  return frames;
}

Socket::Socket(SoupWebsocketConnection* connection) : connection_(connection) {
  g_signal_connect(connection_, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* message, gpointer data) {
                     gsize size = 0;
                     auto text = static_cast<const char*>(g_bytes_get_data(message, &size));
                     static_cast<Socket*>(data)->inbox_.push_back(Json::parse(std::string(text, size), nullptr, false));
                   }),
                   this);
  g_signal_connect(connection_, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer data) {
                     auto* self = static_cast<Socket*>(data);
                     self->closed_ = true;
                     self->close_code_ = soup_websocket_connection_get_close_code(c);
                     const char* reason = soup_websocket_connection_get_close_data(c);
                     self->close_reason_ = reason ? reason : "";
                   }),
                   this);
}

Socket::~Socket() {
  if (!connection_) return;
  close();
  g_signal_handlers_disconnect_by_data(connection_, this);
  g_object_unref(connection_);
}

void Socket::send(const std::string& type, const Json& data) { send_text(Json{{"type", type}, {"data", data}}.dump()); }

void Socket::send_text(const std::string& text) {
  if (soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN)
    soup_websocket_connection_send_text(connection_, text.c_str());
}

Json Socket::next(const std::string& type) { return next(type, nullptr, nullptr); }

Json Socket::next(const std::string& type, const char* key, const Json& value) {
  Json found;
  run_until([&] {
    while (!inbox_.empty()) {
      Json frame = std::move(inbox_.front());
      inbox_.pop_front();
      if (frame.is_object() && frame["type"] == type && (!key || frame["data"].value(key, Json()) == value)) {
        found = frame["data"];
        return true;
      }
    }
    return closed_;
  });
  if (found.is_null()) ADD_FAILURE() << "no " << type << " frame arrived";
  return found;
}

bool Socket::wait_closed() { return run_until([&] { return closed_; }); }

void Socket::close() {
  if (soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN)
    soup_websocket_connection_close(connection_, 1000, "cleanup");
  run_until([&] { return closed_; });
}

}  // namespace olva::test
