// A web process killed under the real shell: every window's page comes back with its listeners, and
// a window whose page is gone closes at once when asked instead of waiting for a page that cannot
// answer. A window held from drawing until its page has loaded shows the page, before and after its
// web process is killed, and none of its draws reaches the engine before its first load committed.
// Then the rule that decides between loading a page again and closing its window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "gobject_ref.hpp"
#include "test_assets.hpp"
#include "velmo/builder.hpp"
#include "view_recovery.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The processes named `comm` below `root`, from /proc.
std::vector<pid_t> descendants_named(pid_t root, const std::string& comm) {
  std::multimap<pid_t, std::pair<pid_t, std::string>> children;  // parent -> (pid, name)
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    pid_t ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    children.emplace(ppid, std::make_pair(std::stoi(name), stat.substr(open + 1, close - open - 1)));
  }
  std::vector<pid_t> found, queue{root};
  while (!queue.empty()) {
    const pid_t parent = queue.back();
    queue.pop_back();
    for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
      if (it->second.second == comm) found.push_back(it->second.first);
      queue.push_back(it->second.first);
    }
  }
  return found;
}

GtkWindow* toplevel_titled(const char* title) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = toplevels; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0) found = GTK_WINDOW(l->data);
  g_list_free(toplevels);
  return found;
}

// A temporary home and a context of one main window showing a test page; `run` drives the real shell
// until the test stops it, handing the page's "report" commands to `handle_report`.
class ShellRun : public ::testing::Test {
 public:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("velmo-view-life-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);

    context_.config.identity = {"View Life", "1.0.0", {1, 0, 0, {}, {}}, "velmo.view-life-test"};
    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Main";
    context_.config.windows = {main};
  }
  void TearDown() override { fs::remove_all(home_); }

  void use_page(const std::string& page) {
    page_ = testing_assets::brotli(page);
    context_.assets.files["/index.html"] = Asset{page_, page.size()};
  }

  virtual void handle_report(Invocation& report) = 0;
  // Once the configured windows exist, before their pages have loaded.
  virtual void on_setup() {}

  // Runs the shell until the test stops it, or 60 s have passed; the shell's error, if any.
  std::optional<std::string> run() {
    guint deadline = 0;
    Builder builder;
    builder
        .invoke_handler([this](Invocation& i) {
          if (i.command() != "report") return false;
          handle_report(i);
          return true;
        })
        .setup([&](App& app) -> std::optional<std::string> {
          app_.emplace(app);
          on_setup();
          deadline = g_timeout_add_seconds(
              60,
              +[](gpointer self) -> gboolean {
                static_cast<ShellRun*>(self)->app_->exit();
                return G_SOURCE_REMOVE;
              },
              this);
          return std::nullopt;
        });
    auto error = std::move(builder).run(context_);
    if (deadline) g_source_remove(deadline);
    return error;
  }

  fs::path home_;
  std::vector<std::uint8_t> page_;
  Context context_;
  std::optional<App> app_;
};

class ViewRecovery : public ShellRun {
 public:
  void SetUp() override {
    ShellRun::SetUp();
    use_page(testing_assets::read_fixture(VELMO_VIEW_LIFE_PAGE));
    const WindowGrant everywhere{{"main", "chat-*"}, {}, ExecutionContext::Local, std::nullopt};
    for (const char* key : {"plugin:event|listen", "plugin:webview|create_webview_window",
                            "plugin:webview|get_all_webviews"})
      context_.grants.allowed[key] = {everywhere};
  }

  void handle_report(Invocation& report) override {
    on_report(report.args());
    report.resolve();
  }

  // Kills the shared web process once both pages are up; stops once both came back.
  void on_report(const Json& report) {
    if (report.contains("closeRequested")) {
      main_close_held_ = true;
      app_->exit();
      return;
    }
    const int n = ++loads_[report["label"].get<std::string>()];
    hrefs_.push_back(report["href"]);
    if (n == 1 && loads_.size() == 2 && loads_["main"] == 1 && hang_instead_) {
      hang_web_process();
    } else if (n == 1 && loads_.size() == 2 && loads_["main"] == 1) {
      // Runs after the shell's own handler: the dead page's close listener must be gone by then.
      GtkWindow* chat = toplevel_titled("Chat");
      g_signal_connect(chat, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* test = static_cast<ViewRecovery*>(self);
                         test->chat_destroyed_after_loads_ = test->loads_["chat-7"];
                       }),
                       this);
      g_signal_connect(gtk_bin_get_child(GTK_BIN(chat)), "web-process-terminated",
                       G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer window) {
                         gtk_window_close(GTK_WINDOW(window));
                       }),
                       chat);
      killed_ = descendants_named(::getpid(), "WebKitWebProces");
      for (pid_t pid : killed_) ::kill(pid, SIGKILL);
    }
    if (loads_["main"] == 2 && loads_["chat-7"] == 2) gtk_window_close(toplevel_titled("Main"));
  }

  // Stops the shared web process as a deadlock would, then types into the main window: WebKit
  // notices the silence only once it has sent the page something to answer.
  void hang_web_process() {
    WebKitWebView* main_view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(toplevel_titled("Main"))));
    g_signal_connect(main_view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                       static_cast<ViewRecovery*>(self)->termination_ = reason;
                     }),
                     this);
    killed_ = descendants_named(::getpid(), "WebKitWebProces");
    for (pid_t pid : killed_) ::kill(pid, SIGSTOP);
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(main_view))));
    key->key.keyval = GDK_KEY_a;
    key->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(main_view), key);
    gdk_event_free(key);
  }

  bool hang_instead_ = false;
  std::optional<WebKitWebProcessTerminationReason> termination_;
  std::map<std::string, int> loads_;
  std::vector<Json> hrefs_;
  std::vector<pid_t> killed_;
  int chat_destroyed_after_loads_ = 0;  // how many loads the first chat window saw before it went
  bool main_close_held_ = false;
};

TEST_F(ViewRecovery, EveryPageComesBackAfterItsWebProcessIsKilled) {
  const auto error = run();
  ASSERT_FALSE(error) << *error;

  ASSERT_FALSE(killed_.empty());
  EXPECT_EQ(loads_["main"], 2) << Json(hrefs_).dump();
  EXPECT_EQ(loads_["chat-7"], 2) << Json(hrefs_).dump();
  for (const Json& href : hrefs_) EXPECT_TRUE(href == "olva://localhost/index.html" || href == "olva://localhost/index.html?chat") << href;
  // The chat window asked to close while its page was dead went at once; the main page reopened it.
  EXPECT_EQ(chat_destroyed_after_loads_, 1);
  // The reloaded main page holds its close request again, so its listener is back in place.
  EXPECT_TRUE(main_close_held_);
}

TEST_F(ViewRecovery, AWebProcessThatStopsAnsweringIsEndedAndEveryPageComesBack) {
  hang_instead_ = true;
  const auto error = run();
  ASSERT_FALSE(error) << *error;

  ASSERT_FALSE(killed_.empty());
  ASSERT_TRUE(termination_.has_value());
  EXPECT_EQ(*termination_, WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
  EXPECT_EQ(loads_["main"], 2) << Json(hrefs_).dump();
  EXPECT_EQ(loads_["chat-7"], 2) << Json(hrefs_).dump();
  EXPECT_TRUE(main_close_held_);
}

// A loopback HTTP server that answers its n-th request ("204 No Content") only once it has been
// released n times: a page showing its picture cannot finish loading meanwhile. Each load of the test
// page asks for the picture once.
class HeldPicture {
 public:
  HeldPicture() : service_(g_socket_service_new()) {
    auto loopback = GRef<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    auto address = GRef<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address.get(), G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
    g_socket_service_start(service_);
  }
  HeldPicture(const HeldPicture&) = delete;
  HeldPicture& operator=(const HeldPicture&) = delete;
  ~HeldPicture() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    for (GSocketConnection* c : requests_) g_object_unref(c);
    g_object_unref(service_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/picture.png"; }

  void release() {
    ++released_;
    answer_released();
  }

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    auto* server = static_cast<HeldPicture*>(self);
    server->requests_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
    server->answer_released();
    return TRUE;
  }

  // The client closes each connection once answered; the server keeps its end until it goes.
  void answer_released() {
    static constexpr std::string_view kAnswer =
        "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    for (; answered_ < std::min(released_, requests_.size()); ++answered_)
      g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(requests_[answered_])), kAnswer.data(),
                                kAnswer.size(), nullptr, nullptr, nullptr);
  }

  GSocketService* service_;
  guint16 port_ = 0;
  std::vector<GSocketConnection*> requests_;
  std::size_t released_ = 0, answered_ = 0;
};

// The main window's page, whose load ends only when the test releases its picture, colours the window
// once per load (a colour of its own after the web process was killed); the test reads what the
// window shows on screen.
class FirstDraw : public ShellRun {
 public:
  static constexpr std::array<std::array<guchar, 3>, 2> kColours{{{30, 144, 255}, {255, 140, 0}}};

  void SetUp() override {
    ShellRun::SetUp();
    std::string page = testing_assets::read_fixture(VELMO_FIRST_DRAW_PAGE);
    const std::string_view placeholder = "__HELD_PICTURE__";
    page.replace(page.find(placeholder), placeholder.size(), held_.url());
    use_page(page);
    context_.config.windows[0].width = 320;
    context_.config.windows[0].height = 240;
  }
  void TearDown() override {
    if (screen_poll_) g_source_remove(screen_poll_);
    ShellRun::TearDown();
  }

  // Watches the main view's draws that get past the shell's own handlers to WebKit's: a handler
  // connected after the gate's runs only when the gate lets the draw through.
  void on_setup() override {
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(toplevel_titled("Main")));
    g_signal_connect(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
                       auto* test = static_cast<FirstDraw*>(self);
                       if (!test->committed_) test->drawn_before_commit_ = true;
                       return FALSE;
                     }),
                     this);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_COMMITTED) static_cast<FirstDraw*>(self)->committed_ = true;
                     }),
                     this);
  }

  void handle_report(Invocation& report) override {
    const std::string stage = report.args().value("stage", "");
    if (stage == "started") {
      const auto& [r, g, b] = kColours.at(std::min<std::size_t>(loads_++, kColours.size() - 1));
      report.resolve({{"colour", "rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")"}});
      return;
    }
    report.resolve();
    if (stage != "painted") return;
    if (release_picture_) held_.release();
    if (!screen_poll_) screen_poll_ = g_timeout_add(50, on_screen_poll, this);
  }

  // Once the window shows this load's colour: the first time, kills the web process; then stops.
  static gboolean on_screen_poll(gpointer self) {
    auto* test = static_cast<FirstDraw*>(self);
    if (test->shown_ >= test->loads_ || !test->shows(kColours.at(test->loads_ - 1))) return G_SOURCE_CONTINUE;
    test->shown_ = test->loads_;
    if (test->shown_ == 1) {
      test->killed_ = descendants_named(::getpid(), "WebKitWebProces");
      for (pid_t pid : test->killed_) ::kill(pid, SIGKILL);
      return G_SOURCE_CONTINUE;
    }
    test->screen_poll_ = 0;
    test->app_->exit();
    return G_SOURCE_REMOVE;
  }

  // Whether the middle of the main window shows `colour` on the X server's screen.
  static bool shows(const std::array<guchar, 3>& colour) {
    GtkWidget* window = GTK_WIDGET(toplevel_titled("Main"));
    GdkWindow* gdk = window ? gtk_widget_get_window(window) : nullptr;
    if (!gdk || !gdk_window_is_viewable(gdk)) return false;
    auto pixel = GRef<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(
        gdk, gdk_window_get_width(gdk) / 2, gdk_window_get_height(gdk) / 2, 1, 1));
    if (!pixel) return false;
    const guchar* p = gdk_pixbuf_read_pixels(pixel.get());
    return std::equal(colour.begin(), colour.end(), p);
  }

  // The page loads, shows, is killed with its web process, loads again and shows again.
  void run_both_loads() {
    const auto error = run();
    ASSERT_FALSE(error) << *error;
    EXPECT_FALSE(killed_.empty());
    EXPECT_EQ(loads_, 2u);
    EXPECT_EQ(shown_, 2u);
    EXPECT_FALSE(drawn_before_commit_) << "the new view was drawn before its first load committed";
  }

  HeldPicture held_;
  bool release_picture_ = true;
  std::size_t loads_ = 0;
  std::size_t shown_ = 0;  // the last load whose colour the window showed
  guint screen_poll_ = 0;
  std::vector<pid_t> killed_;
  bool committed_ = false;  // the first load's
  bool drawn_before_commit_ = false;
};

// The view is not drawn while its page loads; once the load has finished the window shows the page,
// whose picture came before the load's end, and does so again for the page reloaded after its web
// process was killed. A page that never finishes loading (its picture never comes) is shown too.
TEST_F(FirstDraw, AWindowShowsItsPageOnceItLoadedAlsoAfterItsWebProcessIsKilled) { run_both_loads(); }

TEST_F(FirstDraw, AWindowWhosePageNeverFinishesLoadingShowsItAlsoAfterItsWebProcessIsKilled) {
  release_picture_ = false;
  run_both_loads();
}

TEST(RecoveryAfterCrash, PageDocumentsLoadAgainUntilTheyKeepDyingWhileLoading) {
  struct Case {
    const char* uri;
    int unfinished_reloads;
    Recovery expected;
  };
  const Case cases[] = {
      {"olva://localhost/index.html", 0, Recovery::reload},
      {"olva://localhost/chat?buddy=7", kMaxUnfinishedReloads - 1, Recovery::reload},
      {"olva://localhost/chat?buddy=7", kMaxUnfinishedReloads, Recovery::close},
      {"", 0, Recovery::close},
      {"https://example.com/", 0, Recovery::close},
      {"olva://localhost.example/", 0, Recovery::close},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recovery_after_crash(c.uri, c.unfinished_reloads), c.expected) << c.uri << " " << c.unfinished_reloads;
}

}  // namespace
}  // namespace velmo
