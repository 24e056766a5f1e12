// One shell window: a GTK window holding one web view with its own content manager, so the shell
// knows which window a script message came from (the signal does not say).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "dispatcher.hpp"
#include "event_bus.hpp"
#include "first_draw_gate.hpp"
#include "gobject_ref.hpp"
#include "hang_watchdog.hpp"
#include "velmo/context.hpp"
#include "view_recovery.hpp"

namespace velmo {

class Shell;

inline constexpr const char* kFocusChanged = "velmo://focus-changed";
inline constexpr const char* kCloseRequested = "velmo://close-requested";

class Window {
 public:
  // `related` (may be null) is the view whose web process the new view shares.
  Window(Shell& shell, WindowConfig config, WebKitWebView* related);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  const std::string& label() const { return config_.label; }
  const WindowConfig& config() const { return config_; }
  GtkWindow* gtk() const { return window_.get(); }
  WebKitWebView* view() const { return view_.get(); }

  // The labels and locality the grants are decided with.
  Caller caller() const;
  // Hands one event to the page's dispatcher, as data.
  void deliver(const Delivery& delivery);
  // Asks to close, as the window manager does: the page may hold it (close-requested).
  void request_close();
  void destroy();
  // Brings the page back after its web process died, or closes the window.
  void recover(Recovery recovery, const std::string& uri);

 private:
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_active(GObject* object, GParamSpec* spec, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  Shell& shell_;
  WindowConfig config_;
  GRef<GtkWindow> window_;
  GRef<WebKitUserContentManager> content_;
  GRef<WebKitWebView> view_;
  FirstDrawGate first_draw_;
  HangWatchdog watchdog_;
  bool destroyed_ = false;
  int unfinished_reloads_ = 0;
};

// The page address of a path inside the asset table ("index.html", "/chat?buddy=7").
std::string page_url(std::string_view path);
// Whether a URI is on the page's origin.
bool is_local_uri(std::string_view uri);

}  // namespace velmo
