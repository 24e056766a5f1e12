#include "hang_watchdog.hpp"

namespace velmo {

HangWatchdog::~HangWatchdog() {
  if (timer_) g_source_remove(timer_);
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
}

void HangWatchdog::watch(WebKitWebView* view, const char* label) {
  view_ = view;
  label_ = label;
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), this);
}

void HangWatchdog::on_responsive_changed(GObject*, GParamSpec*, gpointer self) {
  auto* watchdog = static_cast<HangWatchdog*>(self);
  const bool responsive = webkit_web_view_get_is_web_process_responsive(watchdog->view_);
  if (responsive && watchdog->timer_) {
    g_source_remove(watchdog->timer_);
    watchdog->timer_ = 0;
  } else if (!responsive && !watchdog->timer_) {
    watchdog->timer_ = g_timeout_add_seconds(kUnresponsiveLimitSeconds, on_limit, watchdog);
  }
}

gboolean HangWatchdog::on_limit(gpointer self) {
  auto* watchdog = static_cast<HangWatchdog*>(self);
  watchdog->timer_ = 0;
  if (!webkit_web_view_get_is_web_process_responsive(watchdog->view_)) {
    g_printerr("[velmo] the web process of window %s has not answered for %u s: ending it\n",
               watchdog->label_, kUnresponsiveLimitSeconds);
    webkit_web_view_terminate_web_process(watchdog->view_);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace velmo
