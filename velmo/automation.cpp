#include "automation.hpp"

#if VELMO_AUTOMATION

#include <fstream>
#include <iterator>
#include <string>

#include "shell.hpp"
#include "window.hpp"

namespace velmo {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
  // The session drives the windows that exist; it starts on the main one.
  auto* shell = static_cast<Shell*>(self);
  const Window* window = shell->find("main");
  if (!window) window = shell->first_window();
  return window ? window->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  const AppIdentity& identity = shell->context().config.identity;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identity.product_name.c_str());
  webkit_application_info_set_version(info, identity.version.major, identity.version.minor,
                                      identity.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), shell);
}

}  // namespace

bool automation_requested() {
  // main() hands no arguments on; /proc holds them. The first word is the program itself.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = all.find('\0');
  while (start != std::string::npos && start + 1 < all.size()) {
    const std::size_t end = all.find('\0', start + 1);
    if (all.compare(start + 1, end - start - 1, "--automation") == 0) return true;
    start = end;
  }
  return false;
}

void enable_automation(Shell& shell) {
  webkit_web_context_set_automation_allowed(shell.web_context(), TRUE);
  g_signal_connect(shell.web_context(), "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace velmo

#else

namespace velmo {

bool automation_requested() { return false; }
void enable_automation(Shell&) {}

}  // namespace velmo

#endif
