// The running shell: GTK, the one web context, the windows, the event bus and the IPC entry.
// Everything here lives on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher.hpp"
#include "event_bus.hpp"
#include "fs_handles.hpp"
#include "gobject_ref.hpp"
#include "profile_lock.hpp"
#include "unique_application.hpp"
#include "velmo/builder.hpp"
#include "velmo/context.hpp"

namespace velmo {

class Window;

struct ShellOptions {
  bool file_access = false;
  SetupHook setup;
  CommandHandler handler;
};

class Shell {
 public:
  Shell(Context context, ShellOptions options);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  // Claims the application-data folder, then creates the runtime and event loop, registers and
  // initialises the services. When a program already runs on the folder and took this start over
  // the session bus, nothing else is done and handed_over() is true; when it could not be told,
  // the refusal is the error.
  std::optional<std::string> start();
  bool handed_over() const { return handed_over_; }
  // Runs the event loop until the application ends: on ready, the configured windows, then setup.
  void run();
  void exit();

  const Context& context() const { return context_; }
  EventBus& bus() { return bus_; }
  FsHandles& fs_handles() { return fs_handles_; }
  const ServiceRegistry& registry() const { return registry_; }
  const Dispatcher& dispatcher() const { return *dispatcher_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  bool automation() const { return automation_; }

  // Error text, or empty once the window and its view exist.
  std::string create_window(const WindowConfig& config);
  Window* find(std::string_view label) const;
  Window* find(WebKitWebView* view) const;
  std::vector<std::string> labels() const;
  Window* first_window() const;

  // Hands events to the page dispatchers of the receiving views.
  void deliver(const std::vector<Delivery>& deliveries);

  // Called by a window whose GTK window is being destroyed.
  void forget(Window& window);

 private:
  void on_ready();
  // Error text, or empty once this is the one program on the application-data folder.
  std::string claim_profile();

  // Declared first, so the lock goes last, after everything that may still write.
  ProfileLock lock_;
  UniqueApplication unique_;
  bool handed_over_ = false;
  Context context_;
  ShellOptions options_;
  EventBus bus_;
  FsHandles fs_handles_;
  ServiceRegistry registry_;
  std::unique_ptr<Dispatcher> dispatcher_;
  GRef<WebKitWebContext> web_context_;
  GMainLoop* loop_ = nullptr;
  bool automation_ = false;
  std::vector<std::unique_ptr<Window>> windows_;
};

// The registry as the shell builds it: path, event, window, webview, app, resources, image, menu, the
// IPC channel, then the file-access service when configured.
ServiceRegistry build_registry(Shell& shell, bool file_access);

}  // namespace velmo
