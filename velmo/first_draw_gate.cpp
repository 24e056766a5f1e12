#include "first_draw_gate.hpp"

namespace velmo {

FirstDrawGate::~FirstDrawGate() {
  cancel_limit();
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
}

void FirstDrawGate::hold(WebKitWebView* view) {
  view_ = view;
  // "draw" runs its handlers before the class's own: returning TRUE here keeps WebKit's draw from running.
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  close();
}

void FirstDrawGate::close() {
  closed_ = true;
  load_started_ = false;
  cancel_limit();
}

void FirstDrawGate::open() {
  closed_ = false;
  cancel_limit();
  // The page's first picture may have come while its draws were skipped: nothing would draw it again.
  gtk_widget_queue_draw(GTK_WIDGET(view_));
}

void FirstDrawGate::cancel_limit() {
  if (limit_) g_source_remove(limit_);
  limit_ = 0;
}

gboolean FirstDrawGate::on_draw(GtkWidget*, cairo_t*, gpointer self) {
  return static_cast<FirstDrawGate*>(self)->closed_;
}

void FirstDrawGate::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* gate = static_cast<FirstDrawGate*>(self);
  if (!gate->closed_) return;
  if (event == WEBKIT_LOAD_STARTED) gate->load_started_ = true;
  if (!gate->load_started_) return;
  // A failed load ends with FINISHED too, and the view then shows WebKit's error page.
  if (event == WEBKIT_LOAD_FINISHED) {
    gate->open();
  } else if (event == WEBKIT_LOAD_COMMITTED && !gate->limit_) {
    gate->limit_ = g_timeout_add(gate->limit_ms_, on_limit, gate);
  }
}

void FirstDrawGate::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<FirstDrawGate*>(self)->close();
}

gboolean FirstDrawGate::on_limit(gpointer self) {
  auto* gate = static_cast<FirstDrawGate*>(self);
  gate->limit_ = 0;
  gate->open();
  return G_SOURCE_REMOVE;
}

}  // namespace velmo
