#include "unique_application.hpp"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace velmo {
namespace {

// A program that is stopped keeps its name on the bus but never answers, and the bus's own limit
// for an answer is 25 s. A running program answers within milliseconds; past this the lock decides.
constexpr std::chrono::seconds kAnswerLimit{3};

// Cancels `cancellable` once `limit` has passed, unless this goes first.
class CancelAfter {
 public:
  CancelAfter(GCancellable* cancellable, std::chrono::seconds limit)
      : timer_([cancellable, limit](std::stop_token ended) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          if (!wake.wait_for(lock, ended, limit, [&] { return ended.stop_requested(); }))
            g_cancellable_cancel(cancellable);
        }) {}

 private:
  std::jthread timer_;
};

}  // namespace

// Long enough that two folders never meet by chance, short enough for a readable bus name.
constexpr std::size_t kFolderHashLength = 16;

std::optional<std::string> application_id(std::string_view identifier, std::string_view folder) {
  g_autofree gchar* digest =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(folder.data()), folder.size());
  // An id element may not begin with a digit, which a hex digest may.
  std::string id = std::string(identifier) + ".profile_" + std::string(digest, kFolderHashLength);
  if (!g_application_id_is_valid(id.c_str())) return std::nullopt;
  return id;
}

bool UniqueApplication::claim(const std::string& id, std::function<void()> on_activate) {
  on_activate_ = std::move(on_activate);
  application_ = GRef<GApplication>::adopt(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(application_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     auto* unique = static_cast<UniqueApplication*>(self);
                     if (unique->on_activate_) unique->on_activate_();
                   }),
                   this);
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  g_autoptr(GError) error = nullptr;
  bool registered = false;
  {
    const CancelAfter limit(cancellable, kAnswerLimit);
    registered = g_application_register(application_.get(), cancellable, &error);
  }
  if (!registered) {
    release();
    return true;
  }
  if (!g_application_get_is_remote(application_.get())) return true;
  g_application_activate(application_.get());
  // The request is only queued; it must be on the bus before this process leaves.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application_.get()))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  release();
  return false;
}

void UniqueApplication::release() { application_.reset(); }

}  // namespace velmo
