#include "window_service.hpp"

#include <gtk/gtk.h>

#include <cctype>

#include "names.hpp"
#include "shell.hpp"
#include "window.hpp"

namespace velmo {
namespace {

// The window a call is about: its `label`, else the calling window.
Window* target(Shell& shell, const CommandCall& call, std::string& error) {
  const Json* label = call.arg("label");
  if (label && !label->is_string()) {
    error = call.bad_arg("label", "a string");
    return nullptr;
  }
  const std::string name = label ? label->get<std::string>() : call.caller.window_label;
  if (!is_valid_name(name)) {
    error = "invalid label: " + name;
    return nullptr;
  }
  Window* window = shell.find(name);
  if (!window) error = "window not found: " + name;
  return window;
}

using Query = Json (*)(Window&);
using Action = std::string (*)(Window&, const CommandCall&);

GdkWindowState state(Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk()));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

int scale(Window& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk())); }

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }
Json point_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int factor = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  Json out = Json::object();
  out["name"] = model ? Json(model) : Json(nullptr);
  out["size"] = size_json(area.width * factor, area.height * factor);
  out["position"] = point_json(area.x * factor, area.y * factor);
  out["scaleFactor"] = factor;
  return out;
}

GdkDisplay* display_of(Window& w) { return gtk_widget_get_display(GTK_WIDGET(w.gtk())); }

Json inner_size(Window& w) {
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(w.view()), &a);
  return size_json(a.width * scale(w), a.height * scale(w));
}

Json outer_size(Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk()));
  GdkRectangle frame{0, 0, 0, 0};
  if (gdk)
    gdk_window_get_frame_extents(gdk, &frame);
  else
    gtk_window_get_size(w.gtk(), &frame.width, &frame.height);
  return size_json(frame.width * scale(w), frame.height * scale(w));
}

Json inner_position(Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk()));
  int x = 0, y = 0;
  if (gdk) gdk_window_get_origin(gdk, &x, &y);
  return point_json(x * scale(w), y * scale(w));
}

Json outer_position(Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk()));
  GdkRectangle frame{0, 0, 0, 0};
  if (gdk) gdk_window_get_frame_extents(gdk, &frame);
  return point_json(frame.x * scale(w), frame.y * scale(w));
}

Json cursor_position(Window& w) {
  GdkSeat* seat = gdk_display_get_default_seat(display_of(w));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0, y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return point_json(x * scale(w), y * scale(w));
}

Json current_monitor(Window& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk()));
  return gdk ? monitor_json(gdk_display_get_monitor_at_window(display_of(w), gdk)) : Json(nullptr);
}

Json primary_monitor(Window& w) { return monitor_json(gdk_display_get_primary_monitor(display_of(w))); }

Json available_monitors(Window& w) {
  Json out = Json::array();
  GdkDisplay* display = display_of(w);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return out;
}

Json theme(Window& w) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(w.gtk()));
  gboolean prefer_dark = FALSE;
  g_autofree char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  std::string lower = name ? name : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefer_dark || lower.ends_with("dark") ? "dark" : "light";
}

const std::map<std::string_view, Query>& queries() {
  static const std::map<std::string_view, Query> table{
      {"is_focused", [](Window& w) -> Json { return bool(gtk_window_is_active(w.gtk())); }},
      {"is_visible", [](Window& w) -> Json { return bool(gtk_widget_get_visible(GTK_WIDGET(w.gtk()))); }},
      {"is_maximized", [](Window& w) -> Json { return bool(gtk_window_is_maximized(w.gtk())); }},
      {"is_minimized", [](Window& w) -> Json { return (state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; }},
      {"is_fullscreen", [](Window& w) -> Json { return (state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }},
      {"is_decorated", [](Window& w) -> Json { return bool(gtk_window_get_decorated(w.gtk())); }},
      {"is_resizable", [](Window& w) -> Json { return bool(gtk_window_get_resizable(w.gtk())); }},
      {"is_maximizable",
       [](Window& w) -> Json { return w.config().maximizable && gtk_window_get_resizable(w.gtk()); }},
      {"is_minimizable", [](Window& w) -> Json { return w.config().minimizable; }},
      {"is_closable", [](Window& w) -> Json { return bool(gtk_window_get_deletable(w.gtk())); }},
      {"is_enabled", [](Window& w) -> Json { return bool(gtk_widget_get_sensitive(GTK_WIDGET(w.gtk()))); }},
      {"is_always_on_top",
       [](Window& w) -> Json {
         return (state(w) & GDK_WINDOW_STATE_ABOVE) != 0 || w.config().always_on_top;
       }},
      {"title", [](Window& w) -> Json { return std::string(gtk_window_get_title(w.gtk()) ?: ""); }},
      {"scale_factor", [](Window& w) -> Json { return scale(w); }},
      {"inner_size", inner_size},
      {"outer_size", outer_size},
      {"inner_position", inner_position},
      {"outer_position", outer_position},
      {"cursor_position", cursor_position},
      {"current_monitor", current_monitor},
      {"primary_monitor", primary_monitor},
      {"available_monitors", available_monitors},
      {"theme", theme},
  };
  return table;
}

std::string request_user_attention(Window& w, const CommandCall& call) {
  const Json* value = call.arg("value");
  if (value && !(value->is_string() && (*value == "critical" || *value == "informational")))
    return call.bad_arg("value", "\"critical\", \"informational\" or null");
  gtk_window_set_urgency_hint(w.gtk(), value != nullptr);
  return {};
}

std::string toggle_maximize(Window& w, const CommandCall&) {
  if (!gtk_window_get_resizable(w.gtk())) return {};
  if (gtk_window_is_maximized(w.gtk()))
    gtk_window_unmaximize(w.gtk());
  else
    gtk_window_maximize(w.gtk());
  return {};
}

const std::map<std::string_view, Action>& actions() {
  static const std::map<std::string_view, Action> table{
      {"show",
       [](Window& w, const CommandCall&) {
         gtk_widget_show(GTK_WIDGET(w.gtk()));
         return std::string();
       }},
      {"set_focus",
       [](Window& w, const CommandCall&) {
         gtk_window_present(w.gtk());
         return std::string();
       }},
      {"close",
       [](Window& w, const CommandCall&) {
         w.request_close();
         return std::string();
       }},
      {"destroy",
       [](Window& w, const CommandCall&) {
         w.destroy();
         return std::string();
       }},
      {"request_user_attention", request_user_attention},
      {"internal_toggle_maximize", toggle_maximize},
  };
  return table;
}

}  // namespace

Commands window_commands(Shell& shell) {
  Commands commands;
  commands["get_all_windows"] = [&shell](const CommandCall&) { return Outcome::success(shell.labels()); };
  commands["monitor_from_point"] = [&shell](const CommandCall& call) {
    const Json* x = call.arg("x");
    const Json* y = call.arg("y");
    if (!x || !x->is_number()) return Outcome::failure(call.bad_arg("x", "a number"));
    if (!y || !y->is_number()) return Outcome::failure(call.bad_arg("y", "a number"));
    Window* any = shell.first_window();
    if (!any) return Outcome::success(nullptr);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(any->gtk()));
    const int factor = gtk_widget_get_scale_factor(GTK_WIDGET(any->gtk()));
    return Outcome::success(monitor_json(gdk_display_get_monitor_at_point(
        display, static_cast<int>(x->get<double>() / factor), static_cast<int>(y->get<double>() / factor))));
  };
  for (const auto& [name, query] : queries()) {
    commands[std::string(name)] = [&shell, query](const CommandCall& call) {
      std::string error;
      Window* window = target(shell, call, error);
      return window ? Outcome::success(query(*window)) : Outcome::failure(error);
    };
  }
  for (const auto& [name, action] : actions()) {
    commands[std::string(name)] = [&shell, action](const CommandCall& call) {
      std::string error;
      Window* window = target(shell, call, error);
      if (window) error = action(*window, call);
      return error.empty() ? Outcome::success() : Outcome::failure(error);
    };
  }
  return commands;
}

}  // namespace velmo
