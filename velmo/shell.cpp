#include "shell.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "automation.hpp"
#include "names.hpp"
#include "os_error.hpp"
#include "velmo/paths.hpp"
#include "velmo/app.hpp"
#include "web_context.hpp"
#include "window.hpp"

namespace velmo {
namespace {

// Destroying this window ends the application and closes every other window.
constexpr std::string_view kMainLabel = "main";

[[noreturn]] void fail_setup(const std::string& error) {
  std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
  std::fflush(nullptr);
  // Leave without running static destructors while the web processes' threads still run.
  _exit(101);
}

void set_default_icon(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
    return;
  g_autoptr(GBytes) bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  gtk_window_set_default_icon(pixbuf);
}

}  // namespace

Shell::Shell(Context context, ShellOptions options)
    : context_(std::move(context)), options_(std::move(options)) {}

Shell::~Shell() {
  // Each window disconnects its handlers before its GTK window goes, so none of this calls back.
  auto windows = std::move(windows_);
  windows.clear();
  dispatcher_.reset();
  web_context_.reset();
  if (loop_) g_main_loop_unref(loop_);
}

std::string Shell::claim_profile() {
  const std::string& identifier = context_.config.identity.identifier;
  const auto folder = resolve_directory("AppData", identifier, Environment::current());
  if (!folder) return "no application-data folder: neither XDG_DATA_HOME nor HOME is set";
  if (g_mkdir_with_parents(folder->c_str(), 0700) != 0)
    return "cannot make the application-data folder " + *folder + ": " + os_error(errno);
  // Two spellings of one folder (a symbolic link on the way) are one profile.
  g_autofree char* real = realpath(folder->c_str(), nullptr);
  const std::string profile = real ? real : *folder;
  if (const auto id = application_id(identifier, profile)) {
    const bool first = unique_.claim(*id, [this] {
      if (Window* main = find(kMainLabel)) gtk_window_present(main->gtk());
    });
    if (!first) {
      handed_over_ = true;
      return {};
    }
  }
  return lock_.take(profile);
}

std::optional<std::string> Shell::start() {
  if (std::string refused = claim_profile(); !refused.empty()) return refused;
  if (handed_over_) return std::nullopt;
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open a display for GTK";
  loop_ = g_main_loop_new(nullptr, FALSE);
  automation_ = automation_requested();
  std::string error;
  web_context_ = make_web_context(*this, error);
  if (!web_context_) return error;
  if (automation_) enable_automation(*this);
  registry_ = build_registry(*this, options_.file_access);
  dispatcher_ = std::make_unique<Dispatcher>(context_.grants, registry_, options_.handler);
  return registry_.initialise();
}

void Shell::run() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer self) -> gboolean {
        static_cast<Shell*>(self)->on_ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_);
  unique_.release();
}

void Shell::exit() {
  if (loop_) g_main_loop_quit(loop_);
}

void Shell::on_ready() {
  set_default_icon(context_.default_window_icon);
  for (const WindowConfig& config : context_.config.windows) {
    if (!config.create) continue;
    if (std::string error = create_window(config); !error.empty()) fail_setup(error);
  }
  if (options_.setup) {
    App app(*this);
    if (auto error = options_.setup(app)) fail_setup(*error);
  }
}

std::string Shell::create_window(const WindowConfig& config) {
  if (!is_valid_name(config.label)) return "invalid label: " + config.label;
  if (find(config.label)) return "a window with the label " + config.label + " already exists";
  // Later views share the first one's web process, which saves one process per window.
  const Window* first = first_window();
  windows_.push_back(std::make_unique<Window>(*this, config, first ? first->view() : nullptr));
  return {};
}

Window* Shell::find(std::string_view label) const {
  const auto it = std::ranges::find_if(windows_, [&](const auto& w) { return w->label() == label; });
  return it == windows_.end() ? nullptr : it->get();
}

Window* Shell::find(WebKitWebView* view) const {
  const auto it = std::ranges::find_if(windows_, [&](const auto& w) { return w->view() == view; });
  return it == windows_.end() ? nullptr : it->get();
}

std::vector<std::string> Shell::labels() const {
  std::vector<std::string> out;
  for (const auto& w : windows_) out.push_back(w->label());
  return out;
}

Window* Shell::first_window() const { return windows_.empty() ? nullptr : windows_.front().get(); }

void Shell::deliver(const std::vector<Delivery>& deliveries) {
  for (const Delivery& d : deliveries) {
    if (Window* window = find(d.label)) window->deliver(d);
  }
}

void Shell::forget(Window& window) {
  const std::string label = window.label();
  bus_.drop(label);
  fs_handles_.drop(label);
  const auto it = std::ranges::find_if(windows_, [&](const auto& w) { return w.get() == &window; });
  if (it != windows_.end()) windows_.erase(it);
  if (label == kMainLabel) {
    // Without the main window nothing reaches the server: close the rest and quit.
    auto others = std::move(windows_);
    others.clear();
  }
  if (windows_.empty()) exit();
}

std::vector<std::string> App::window_labels() const { return shell_.labels(); }

void App::exit() { shell_.exit(); }

}  // namespace velmo
