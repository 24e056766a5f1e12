// The real shell under Xvfb: a test page in the main window and in a window it opens drives the IPC,
// the services, the event bus and the close flow, and reports back through an application command;
// another page holds the file commands' thread in a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>

#include "test_assets.hpp"
#include "velmo/builder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

using testing_assets::brotli;

WindowGrant grant(std::vector<std::string> windows, std::optional<std::uint64_t> scope = std::nullopt) {
  return WindowGrant{std::move(windows), {}, ExecutionContext::Local, scope};
}

class RealShell : public ::testing::Test {
 public:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("velmo-shell-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);

    use_page(VELMO_TEST_PAGE);
    context_.config.identity = {"Shell Test", "1.2.3", {1, 2, 3, {}, {}}, "velmo.shell-test"};
    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Main";
    main.width = 280;
    main.height = 520;
    main.min_width = 275;
    context_.config.windows = {main};
    context_.default_window_icon = Icon{icon_, 2, 2};

    GrantTable& g = context_.grants;
    for (const char* key : {"plugin:event|listen", "plugin:event|emit", "plugin:event|emit_to"})
      g.allowed[key] = {grant({"chat-*"}), grant({"main"})};
    for (const char* key : {"plugin:window|title", "plugin:window|inner_size", "plugin:window|is_visible",
                            "plugin:window|close", "plugin:window|destroy", "plugin:window|set_focus",
                            "plugin:window|request_user_attention", "plugin:path|resolve_directory",
                            "plugin:webview|create_webview_window", "plugin:webview|get_all_webviews"})
      g.allowed[key] = {grant({"main"})};
    for (const char* key : {"plugin:fs|mkdir", "plugin:fs|write_file", "plugin:fs|read_file"})
      g.allowed[key] = {grant({"main"}, 1)};
    g.command_scopes[1] = PathScope{{{"$APPDATA/**"}}, {}};
  }
  void TearDown() override { fs::remove_all(home_); }

  void use_page(const char* fixture) {
    const std::string page = testing_assets::read_fixture(fixture);
    page_ = brotli(page);
    context_.assets.files["/index.html"] = Asset{page_, page.size()};
  }

  // Ends the run if the page never reports, so a broken page cannot hold the test forever.
  std::optional<std::string> start_watchdog(App& app) {
    app_.emplace(app);
    watchdog_ = g_timeout_add_seconds(
        60,
        +[](gpointer self) -> gboolean {
          static_cast<RealShell*>(self)->app_->exit();
          return G_SOURCE_REMOVE;
        },
        this);
    return std::nullopt;
  }

  // Runs the shell until the page reports: "report" keeps the report and ends the run; the other
  // commands go to `commands`. The run's error, if any.
  std::optional<std::string> run_until_report(std::function<bool(Invocation&)> commands) {
    Builder builder;
    builder.file_access()
        .invoke_handler([this, commands](Invocation& i) {
          if (i.command() != "report") return commands(i);
          reports_.push_back(i.args());
          i.resolve();
          app_->exit();
          return true;
        })
        .setup([this](App& app) { return start_watchdog(app); });
    auto error = std::move(builder).run(context_);
    g_source_remove(watchdog_);
    return error;
  }

  // "echo" answers later, from the main loop, with its arguments; "report" keeps the page's report.
  bool handle(Invocation& invocation) {
    if (invocation.command() == "report") {
      reports_.push_back(invocation.args());
      invocation.resolve();
      return true;
    }
    if (invocation.command() == "urgency") {
      invocation.resolve(bool(gtk_window_get_urgency_hint(main_window())));
      return true;
    }
    if (invocation.command() != "echo") return false;
    pending_.push_back(std::move(invocation));
    g_idle_add(
        +[](gpointer self) -> gboolean {
          auto& pending = static_cast<RealShell*>(self)->pending_;
          for (Invocation& i : pending) i.resolve(i.args());
          pending.clear();
          return G_SOURCE_REMOVE;
        },
        this);
    return true;
  }

  static GtkWindow* main_window() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = toplevels; l; l = l->next)
      if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Main") == 0) found = GTK_WINDOW(l->data);
    g_list_free(toplevels);
    return found;
  }

  fs::path home_;
  std::vector<std::uint8_t> page_;
  const std::uint8_t icon_[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
  Context context_;
  std::deque<Invocation> pending_;
  std::vector<Json> reports_;
  std::optional<App> app_;
  guint watchdog_ = 0;
};

TEST_F(RealShell, ThePageDrivesTheServicesAcrossTwoWindowsAndClosesTheApplication) {
  std::vector<std::string> labels_at_setup;
  int icons_at_setup = 0;
  Builder builder;
  builder.file_access()
      .invoke_handler([this](Invocation& i) { return handle(i); })
      .setup([&](App& app) -> std::optional<std::string> {
        labels_at_setup = app.window_labels();
        GList* icons = gtk_window_get_default_icon_list();
        icons_at_setup = static_cast<int>(g_list_length(icons));
        g_list_free(icons);
        return start_watchdog(app);
      });
  const auto error = std::move(builder).run(context_);
  g_source_remove(watchdog_);
  ASSERT_FALSE(error) << *error;

  EXPECT_EQ(labels_at_setup, std::vector<std::string>{"main"});
  EXPECT_EQ(icons_at_setup, 1);
  ASSERT_EQ(reports_.size(), 1u) << "the page did not report; reports: " << Json(reports_).dump();
  const Json& r = reports_[0];
  ASSERT_FALSE(r.contains("failed")) << r["failed"];
  EXPECT_EQ(r["entry"].dump(), R"({"label":"main","webviewLabel":"main","enumerable":false,"kept":true})");
  EXPECT_EQ(r["echo"].dump(), R"({"ok":true,"value":{"n":1}})");
  EXPECT_EQ(r["unknown"].dump(), R"({"ok":false,"error":"Command Echo not found","isError":true})");
  EXPECT_EQ(r["title"]["value"], "Main");
  EXPECT_EQ(r["size"]["value"].dump(), R"({"width":280,"height":520})");
  EXPECT_EQ(r["missing"]["error"], "window not found: nobody");
  EXPECT_EQ(
      r["attention"].dump(),
      R"([{"ok":true,"value":null},true,{"ok":true,"value":null},false,{"ok":false,"error":)"
      R"("invalid args `value` for command `plugin:window|request_user_attention`: expected \"critical\", )"
      R"(\"informational\" or null","isError":true}])");
  EXPECT_EQ(r["ping"]["event"], "ping");
  EXPECT_EQ(r["ping"]["payload"].dump(), R"({"n":2})");
  EXPECT_EQ(r["ping"]["id"], r["ping"]["id"].get<int>());

  const std::string app_data = (home_ / "data" / "velmo.shell-test").string();
  EXPECT_EQ(r["appData"], app_data);
  EXPECT_EQ(r["binary"].dump(), R"([200,"null","application/json"])");
  EXPECT_EQ(r["readBack"]["value"].dump(), "[0,1,255]");
  EXPECT_EQ(r["binaryRefused"].dump(), R"([400,"forbidden path: /etc/velmo-test","text/plain"])");
  EXPECT_FALSE(fs::exists("/etc/velmo-test"));
  EXPECT_EQ(r["asset"].dump(), R"([200,"text/html",null])");
  // WebKit keeps its data beside the page's folder, not in it.
  EXPECT_TRUE(fs::exists(app_data + "/webkitgtk"));
  EXPECT_EQ(std::distance(fs::directory_iterator(app_data + "/OLVA"), fs::directory_iterator()), 1);

  EXPECT_EQ(r["create"].dump(), R"({"ok":true,"value":null})");
  EXPECT_EQ(r["duplicate"]["error"], "a window with the label chat-7 already exists");
  EXPECT_EQ(r["webviews"].dump(),
            R"([{"label":"main","windowLabel":"main"},{"label":"chat-7","windowLabel":"chat-7"}])");
  const Json& chat = r["chat"];
  EXPECT_EQ(chat["label"], "chat-7");
  EXPECT_EQ(chat["acl"]["error"], "Command plugin:fs|read_file not allowed by ACL");
  EXPECT_EQ(chat["focus"]["error"], "Command plugin:window|set_focus not allowed by ACL");
  EXPECT_EQ(chat["app"]["value"].dump(), R"({"from":"chat"})");
  EXPECT_EQ(chat["storage"], "from main");
  EXPECT_EQ(chat["afterNavigation"].dump(), R"(["fresh"])");

  // Destroying the main window closed the other one too.
  GList* toplevels = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(toplevels), 0u);
  g_list_free(toplevels);
}

// The file commands' thread is held in a write to a pipe that nobody reads until the page asks:
// meanwhile an event reaches the page and the writes queued behind wait their turn, then answer in
// the order they were made.
TEST_F(RealShell, FileCommandsRunInTurnWithoutHoldingUpTheWindows) {
  use_page(VELMO_FILE_WORKER_PAGE);
  GrantTable& g = context_.grants;
  for (const char* key :
       {"plugin:fs|open", "plugin:fs|write", "plugin:fs|write_text_file", "plugin:fs|read_text_file"})
    g.allowed[key] = {grant({"main"}, 1)};
  const fs::path folder = home_ / "data" / "velmo.shell-test" / "OLVA";
  fs::create_directories(folder);
  const fs::path fifo = folder / "slow.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Open for reading from the start, so the page's open for writing does not wait for a reader.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int pipe_size = ::fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(pipe_size, 0);

  const auto error = run_until_report([&](Invocation& i) {
    if (i.command() == "pipe_size") {
      i.resolve(pipe_size);
    } else if (i.command() == "drain") {
      const auto wanted = i.args().at("bytes").get<std::size_t>();
      std::size_t drained = 0;
      char chunk[65536];
      for (pollfd p{reader, POLLIN, 0}; drained<wanted&& ::poll(&p, 1, 10000)> 0;) {
        const ssize_t n = ::read(reader, chunk, sizeof chunk);
        if (n > 0) drained += static_cast<std::size_t>(n);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      }
      i.resolve(drained);
    } else {
      return false;
    }
    return true;
  });
  ::close(reader);
  ASSERT_FALSE(error) << *error;

  ASSERT_EQ(reports_.size(), 1u) << "the page did not report";
  const Json& r = reports_[0];
  ASSERT_FALSE(r.contains("failed")) << r["failed"];
  EXPECT_EQ(r["tick"].dump(), R"({"n":1})");
  EXPECT_EQ(r["answeredAtTick"].dump(), "[]") << "a file command answered while the write was held";
  EXPECT_EQ(r["slow"], pipe_size * 4);
  EXPECT_EQ(r["answered"].dump(), R"(["slow",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20])");
  EXPECT_EQ(r["order"], "{\n  \"n\": 20\n}");
  EXPECT_EQ(fs::status(folder / "order.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Only the target is left: every temporary file was renamed over it.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"order.json", "slow.fifo"}));
}

// Events reach a real page as data: payloads that a script text would have to escape arrive as sent,
// a burst arrives in the order it was sent, and a window that reloads while events stream to it gets
// each one at most once, in order, in whichever of its documents was listening then.
TEST_F(RealShell, EventsReachThePageIntactInOrderAndThroughAReload) {
  use_page(VELMO_DELIVERY_PAGE);
  Json payloads = Json::parse(R"([
    "quotes \" ' ` and a backslash \\ with \\u0041 written out",
    "lines\nand\r\nreturns\ttabs",
    "separators \u2028 and \u2029 in text",
    "</script><script>throw 1</script><!--",
    "ünïcödé 中文 😀 and a NUL \u0000 inside",
    {"z": 1, "a": [null, true, false, 1.5, -2, "x"], "empty": {}, "nested": {"line": "\u2028"}},
    null, 0, "", [], 9007199254740991
  ])");
  payloads.push_back(std::string(1 << 20, 'x') + "ä\"\n");
  const auto error = run_until_report([&](Invocation& i) {
    if (i.command() != "payloads") return false;
    i.resolve(payloads);
    return true;
  });
  ASSERT_FALSE(error) << *error;
  ASSERT_EQ(reports_.size(), 1u) << "the page did not report";
  const Json& r = reports_[0];
  ASSERT_FALSE(r.contains("failed")) << r["failed"];

  ASSERT_EQ(r["data"].size(), payloads.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    const Json& envelope = r["data"][i];
    EXPECT_EQ(envelope["payload"].dump(), payloads[i].dump()) << "payload " << i;
    EXPECT_EQ(envelope["event"], "data");
    EXPECT_EQ(envelope["id"], r["handler"]);
  }
  std::vector<int> sent(r["burst"].size());
  std::iota(sent.begin(), sent.end(), 0);
  EXPECT_EQ(r["burst"].get<std::vector<int>>(), sent);

  // Ticks are numbered from 0 as sent. Those sent while the page reloaded may be lost; while a
  // document listens it gets every one, once, in order.
  std::vector<int> ticks;
  for (const char* doc : {"first", "second"}) {
    const Json& seen = r["reload"][doc];
    ASSERT_FALSE(seen["got"].empty()) << doc;
    const std::size_t start = ticks.size();
    for (const Json& envelope : seen["got"]) {
      EXPECT_EQ(envelope["event"], "tick") << doc;
      EXPECT_EQ(envelope["id"], seen["handler"]) << doc;
      ticks.push_back(envelope["payload"]["n"]);
    }
    if (start > 0)
      EXPECT_GT(ticks[start], ticks[start - 1]) << "the reloaded page got a tick its old one had";
    for (std::size_t i = start + 1; i < ticks.size(); ++i)
      EXPECT_EQ(ticks[i], ticks[i - 1] + 1) << doc << ": a tick missing or repeated while the page listened";
  }
  EXPECT_EQ(ticks.front(), 0);
}

TEST_F(RealShell, AConfiguredWindowThatCannotBeCreatedEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  context_.config.windows[0].label = "not a label";
  EXPECT_EXIT((void)Builder().run(context_), ::testing::ExitedWithCode(101),
              "^Failed to setup app: invalid label: not a label\n$");
}

}  // namespace
}  // namespace velmo
