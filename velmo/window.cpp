#include "window.hpp"

#include <memory>

#include "shell.hpp"
#include "user_script.hpp"
#include "velmo/page_files.hpp"

namespace velmo {
namespace {

GRef<WebKitUserContentManager> make_content_manager(const std::string& label) {
  auto manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string source = entry_point_script(label);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager.get(), script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), kMessageHandler,
                                                                         nullptr);
  return manager;
}

// One settings object for the first view and every view related to it. The page needs no GPU
// compositing: without it the web process is about 100 MiB smaller and the first paint comes sooner
// under software rendering, and a further window costs a few MiB instead of about 65. The policy is
// given before a view exists: set on a live view, the shared web process crashed once a second view
// joined it.
GRef<WebKitSettings> view_settings(WebKitWebView* related) {
  if (related) return GRef<WebKitSettings>::share(webkit_web_view_get_settings(related));
  return GRef<WebKitSettings>::adopt(WEBKIT_SETTINGS(g_object_new(
      WEBKIT_TYPE_SETTINGS, "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr)));
}

GRef<WebKitWebView> make_view(Shell& shell, WebKitUserContentManager* content, WebKitWebView* related) {
  // Sound from the page must play without a user gesture first (new-message and nudge sounds).
  auto policies = GRef<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  const auto settings = view_settings(related);
  const gboolean automation = shell.automation();
  GObject* view =
      related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                      content, "website-policies", policies.get(), "settings", settings.get(),
                                      "is-controlled-by-automation", automation, nullptr))
              : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context(),
                                      "user-content-manager", content, "website-policies", policies.get(),
                                      "settings", settings.get(), "is-controlled-by-automation", automation,
                                      nullptr));
  return GRef<WebKitWebView>::share(WEBKIT_WEB_VIEW(view));
}

void apply_geometry(GtkWindow* window, const WindowConfig& config) {
  GdkGeometry geometry{};
  int hints = 0;
  if (config.min_width || config.min_height) {
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// A reply that may be given after the signal handler returned: it keeps the reply and the context
// its value is made in.
ReplySink script_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  struct Pending {
    Pending(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(GRef<JSCContext>::share(c)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() { webkit_script_message_reply_unref(reply); }
    WebKitScriptMessageReply* reply;
    GRef<JSCContext> context;
  };
  auto pending = std::make_shared<Pending>(reply, context);
  return [pending](Outcome outcome) {
    if (!outcome.ok) {
      webkit_script_message_reply_return_error_message(pending->reply, outcome.error.c_str());
      return;
    }
    const std::string json = outcome.value.dump(-1, ' ', false, Json::error_handler_t::replace);
    auto value = GRef<JSCValue>::adopt(jsc_value_new_string(pending->context.get(), json.c_str()));
    webkit_script_message_reply_return_value(pending->reply, value.get());
  };
}

}  // namespace

std::string page_url(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kOrigin) + "/" + std::string(path);
}

bool is_local_uri(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return false;
  const std::string_view rest = uri.substr(kOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

Window::Window(Shell& shell, WindowConfig config, WebKitWebView* related)
    : shell_(shell), config_(std::move(config)) {
  window_ = GRef<GtkWindow>::share(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* w = window_.get();
  gtk_window_set_title(w, config_.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(config_.width), static_cast<int>(config_.height));
  apply_geometry(w, config_);
  gtk_window_set_resizable(w, config_.resizable);
  gtk_window_set_decorated(w, config_.decorations);
  gtk_window_set_deletable(w, config_.closable);
  gtk_window_set_keep_above(w, config_.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, config_.skip_taskbar);
  gtk_window_set_focus_on_map(w, config_.focus);
  if (config_.maximized) gtk_window_maximize(w);
  if (config_.fullscreen) gtk_window_fullscreen(w);

  content_ = make_content_manager(config_.label);
  view_ = make_view(shell_, content_.get(), related);
  // Every window's view is built here: none is drawn before its page can give it a picture.
  first_draw_.hold(view_.get());
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(view_.get()));

  g_signal_connect(w, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(w, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(w, "notify::is-active", G_CALLBACK(on_active), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_.get(), "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  g_signal_connect(content_.get(), "script-message-with-reply-received::velmo", G_CALLBACK(on_message), this);
  watchdog_.watch(view_.get(), config_.label.c_str());

  webkit_web_view_load_uri(view_.get(), page_url(config_.url).c_str());
  gtk_widget_show(GTK_WIDGET(view_.get()));
  if (config_.visible) gtk_widget_show(GTK_WIDGET(w));
}

Window::~Window() {
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

Caller Window::caller() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return {config_.label, config_.label, uri && is_local_uri(uri), shell_.fs_handles().page(config_.label)};
}

void Window::deliver(const Delivery& delivery) {
  // Invalid UTF-8 in a payload's strings is replaced: a GVariant string must be valid UTF-8.
  const std::string envelope = delivery.envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "handler", g_variant_new_int64(delivery.handler));
  g_variant_dict_insert_value(&arguments, "envelope", g_variant_new_string(envelope.c_str()));
  webkit_web_view_call_async_javascript_function(
      view_.get(), kDispatchBody.data(), static_cast<gssize>(kDispatchBody.size()),
      g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Window::request_close() { gtk_window_close(window_.get()); }

void Window::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  EventBus& bus = window->shell_.bus();
  if (!bus.has_listener(window->label(), kCloseRequested)) return FALSE;
  window->shell_.deliver(bus.emit_to(window->label(), kCloseRequested, nullptr));
  return TRUE;
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->destroyed_ = true;
  window->shell_.forget(*window);  // deletes the window: nothing after this
}

void Window::on_active(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  const bool active = gtk_window_is_active(window->gtk());
  window->shell_.deliver(window->shell_.bus().emit_to(window->label(), kFocusChanged, active));
}

// A view shows OLVA's page and nothing else: links open in the desktop's browser through the page,
// never in a view. A link followed or dropped on a window, a location the page sets, a form posted
// elsewhere, or any request for a new window would otherwise unload the page (and, in the main
// window, its session) with no way back; so every navigation off the page's origin is ignored, no
// window is made for a new-window request (the view's "create" then never comes), and the page runs
// on undisturbed. WebKit does not say which frame a navigation is for; the page has no frames, so
// every frame is held to the origin.
gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_local_uri(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The view asks its owner to go (a driver's Close Window; pages cannot close windows they did not open).
void Window::on_view_close(WebKitWebView*, gpointer self) { static_cast<Window*>(self)->destroy(); }

void Window::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (event == WEBKIT_LOAD_FINISHED) window->unfinished_reloads_ = 0;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document: the old one's listeners and open files are gone with it.
  window->shell_.bus().drop(window->label());
  window->shell_.fs_handles().drop(window->label());
}

void Window::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                   gpointer self) {
  auto* window = static_cast<Window*>(self);
  // The page went with its process: drop its listeners and files now, so that nothing is sent to it
  // and a close request is not held for a page that can no longer answer.
  window->shell_.bus().drop(window->label());
  window->shell_.fs_handles().drop(window->label());

  const char* uri = webkit_web_view_get_uri(view);
  struct Pending {
    Shell* shell;
    std::string label;
    Recovery recovery;
    std::string uri;
  };
  auto pending = std::make_unique<Pending>(Pending{&window->shell_, window->label(), Recovery::close, uri ? uri : ""});
  pending->recovery = recovery_after_crash(pending->uri, window->unfinished_reloads_);
  if (pending->recovery == Recovery::reload) ++window->unfinished_reloads_;
  const char* cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                      : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API  ? "was terminated"
                                                                         : "crashed";
  g_printerr("[velmo] the web process of window %s %s: %s\n", window->label().c_str(), cause,
             pending->recovery == Recovery::reload ? "reloading its page" : "closing it");
  // Acted on from the main loop, not inside WebKit's notice, which it sends to every view in turn.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        const auto* p = static_cast<Pending*>(data);
        if (Window* target = p->shell->find(p->label)) target->recover(p->recovery, p->uri);
        return G_SOURCE_REMOVE;
      },
      pending.release(), +[](gpointer data) { std::unique_ptr<Pending>(static_cast<Pending*>(data)); });
}

void Window::recover(Recovery recovery, const std::string& uri) {
  if (recovery == Recovery::close) {
    destroy();
    return;
  }
  webkit_web_view_load_uri(view_.get(), uri.c_str());
}

gboolean Window::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
  auto* window = static_cast<Window*>(self);
  ReplySink sink = script_reply(reply, jsc_value_get_context(value));
  g_autofree char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  Json message = Json::parse(text ? text : "", nullptr, false);
  const auto cmd = message.is_object() ? message.find("cmd") : message.end();
  if (cmd == message.end() || !cmd->is_string()) {
    sink(Outcome::failure("invalid IPC message: expected the JSON text of {cmd, args}"));
    return TRUE;
  }
  Json args = message.contains("args") ? std::move(message["args"]) : Json::object();
  window->shell_.dispatcher().dispatch(window->caller(), cmd->get<std::string>(), std::move(args), nullptr,
                                       std::move(sink));
  return TRUE;
}

}  // namespace velmo
