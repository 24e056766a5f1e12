// Workaround of an engine behaviour: keeps a new view from being drawn before its page has loaded.
//
// With the hardware-acceleration policy "never" (see window.cpp), WebKitGTK's draw of a view that has
// no picture yet asks its web process for one and waits for the answer synchronously, up to 500 ms.
// A new page cannot make that picture meanwhile: its document and scripts are served by the shell's
// scheme handler, on the very thread that is waiting. About one window opening in three froze every
// window for the full 500 ms. So the view is not drawn (the window's background shows) until its
// load has finished, and then it is drawn at once. The same holds after its web process died: the
// process that takes over has no picture either.
//
// It can go once WebKit no longer waits in its draw for a view without a picture (seen in 2.50), or
// once the views draw with GPU compositing: check with bench/message/open-window.mjs without it (no
// opening over 300 ms).
#pragma once

#include <webkit2/webkit2.h>

namespace velmo {

// A load that has committed but not finished by then (a page held up by one slow picture from the
// network) is drawn anyway: by then its own files have been served, and a window is never left blank.
inline constexpr unsigned kFirstDrawLimitMs = 1000;

class FirstDrawGate {
 public:
  // `limit_ms`: how long a committed load is held at most.
  explicit FirstDrawGate(unsigned limit_ms = kFirstDrawLimitMs) : limit_ms_(limit_ms) {}
  FirstDrawGate(const FirstDrawGate&) = delete;
  FirstDrawGate& operator=(const FirstDrawGate&) = delete;
  ~FirstDrawGate();

  // Holds the draws of `view` (which outlives this object) until its next load has finished. Called
  // before the view draws or loads anything, so that the gate's draw handler runs before WebKit's.
  void hold(WebKitWebView* view);

 private:
  void close();
  void open();
  void cancel_limit();
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self);
  static gboolean on_limit(gpointer self);

  const unsigned limit_ms_;
  WebKitWebView* view_ = nullptr;
  bool closed_ = false;
  // Whether the load that opens the gate has started since it closed: a load that the dead process
  // leaves unfinished may still report its end after the gate closed again.
  bool load_started_ = false;
  guint limit_ = 0;
};

}  // namespace velmo
