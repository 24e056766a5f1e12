// Ends a web process that has stopped answering. Every view shares one web process, so a page stuck
// in an endless loop, or the engine deadlocked inside it, freezes every window for good; ended, the
// process takes its views with it and they load their pages again (see Window's recovery).
#pragma once

#include <webkit2/webkit2.h>

namespace velmo {

// How long a web process may go without answering before it is ended. WebKit itself notices a
// silent process only some seconds after it was sent input, so this counts from that notice.
inline constexpr unsigned kUnresponsiveLimitSeconds = 10;

class HangWatchdog {
 public:
  HangWatchdog() = default;
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;
  ~HangWatchdog();

  // Starts watching `view` (which outlives this object).
  void watch(WebKitWebView* view, const char* label);

 private:
  static void on_responsive_changed(GObject* view, GParamSpec* spec, gpointer self);
  static gboolean on_limit(gpointer self);

  WebKitWebView* view_ = nullptr;
  const char* label_ = "";
  guint timer_ = 0;
};

}  // namespace velmo
