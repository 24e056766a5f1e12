#include "bench_client.h"

#include <glib/gstdio.h>
#include <sys/prctl.h>

#include <csignal>

#include <cstdio>
#include <memory>
#include <stdexcept>

void spin_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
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

SoupMessage* make_message(const std::string& url, const char* method, const std::string& token, const Json* body) {
  SoupMessage* msg = soup_message_new(method, url.c_str());
  if (!token.empty())
    soup_message_headers_replace(soup_message_get_request_headers(msg), "Authorization", ("Bearer " + token).c_str());
  if (body) {
    std::string text = body->dump();
    g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
    soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
  }
  return msg;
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

void Rest::post_async(const std::string& path, const std::string& token, const Json& body, std::function<void(int)> done) {
  SoupMessage* msg = make_message(base_ + path, "POST", token, &body);
  auto callback = std::make_unique<std::function<void(int)>>(std::move(done));
  soup_session_send_and_read_async(session_, msg, G_PRIORITY_DEFAULT, nullptr,
                                   [](GObject* source, GAsyncResult* result, gpointer data) {
                                     std::unique_ptr<std::function<void(int)>> call(static_cast<std::function<void(int)>*>(data));
                                     SoupMessage* message = soup_session_get_async_result_message(SOUP_SESSION(source), result);
                                     g_autoptr(GError) error = nullptr;
                                     g_autoptr(GBytes) bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
                                     if (error) std::fprintf(stderr, "post failed: %s\n", error->message);
                                     int status = message ? static_cast<int>(soup_message_get_status(message)) : 0;
                                     if (message) g_object_unref(message);
                                     (*call)(status);
                                   },
                                   callback.release());
}
