#include "unique_application.hpp"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "gobject_ref.hpp"

namespace velmo {
namespace {

// A program that is stopped keeps its name on the bus but never answers, and the bus's own limit
// for an answer is 25 s. A running program answers within milliseconds; past this the lock decides.
constexpr std::chrono::seconds kAnswerLimit{3};

}  // namespace

// The registration runs on a thread of its own, whose main context serves the name's calls: the
// start waits for it only a few seconds, and a name it gets later is still served.
struct UniqueApplication::Claim {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<bool> first;  // once the registration has ended
  std::function<void()> on_activate;
  GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  ~Claim() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
  void answer(bool is_first) {
    const std::lock_guard lock(mutex);
    first = is_first;
    answered.notify_all();
  }
};

namespace {

using SharedClaim = std::shared_ptr<UniqueApplication::Claim>;

void delete_claim(gpointer data) { delete static_cast<SharedClaim*>(data); }

}  // namespace

// Long enough that two folders never meet by chance, short enough for a readable bus name.
constexpr std::size_t kFolderHashLength = 16;

std::optional<std::string> application_id(std::string_view identifier, std::string_view folder) {
  g_autofree gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(folder.data()), folder.size());
  // An id element may not begin with a digit, which a hex digest may.
  std::string id = std::string(identifier) + ".profile_" + std::string(digest, kFolderHashLength);
  if (!g_application_id_is_valid(id.c_str())) return std::nullopt;
  return id;
}

void UniqueApplication::serve(std::shared_ptr<Claim> claim, std::string id) {
  g_main_context_push_thread_default(claim->context);
  auto application = GRef<GApplication>::adopt(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect_data(
      application.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
        // The start's handler runs on the main loop, where its windows live.
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            +[](gpointer data) -> gboolean {
              if (const auto& on_activate = (*static_cast<SharedClaim*>(data))->on_activate) on_activate();
              return G_SOURCE_REMOVE;
            },
            new SharedClaim(*static_cast<SharedClaim*>(data)), delete_claim);
      }),
      new SharedClaim(claim), +[](gpointer data, GClosure*) { delete_claim(data); }, GConnectFlags{});
  const bool registered = g_application_register(application.get(), claim->cancellable.get(), nullptr);
  if (registered && g_application_get_is_remote(application.get())) {
    g_application_activate(application.get());
    // The request is only queued; it must be on the bus before this process leaves.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application.get()))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    claim->answer(false);
  } else {
    claim->answer(true);
    // The name is this program's until it is released.
    if (registered) g_main_loop_run(claim->loop);
  }
  application.reset();
  g_main_context_pop_thread_default(claim->context);
}

bool UniqueApplication::claim(const std::string& id, std::function<void()> on_activate) {
  release();
  claim_ = std::make_shared<Claim>();
  claim_->on_activate = std::move(on_activate);
  worker_ = std::thread(serve, claim_, id);
  std::unique_lock lock(claim_->mutex);
  if (!claim_->answered.wait_for(lock, kAnswerLimit, [&] { return claim_->first.has_value(); })) return true;
  const bool first = *claim_->first;
  lock.unlock();
  if (!first) release();
  return first;
}

void UniqueApplication::release() {
  if (!claim_) return;
  g_cancellable_cancel(claim_->cancellable.get());
  // Queued on the thread's own context: it also ends a loop that has not begun running yet.
  g_main_context_invoke(
      claim_->context,
      +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      claim_->loop);
  worker_.join();
  claim_.reset();
}

}  // namespace velmo
