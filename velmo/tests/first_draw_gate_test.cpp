// The first-draw gate on a view of the test's own, read back from the X server: a view is not drawn
// (the window's own background shows) until its page has loaded, also after its web process died,
// and a load held up after its commit is drawn once the gate's limit has passed, not before and not
// never. The page's document is served at once; its picture only when the test says.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "first_draw_gate.hpp"
#include "gobject_ref.hpp"

namespace velmo {
namespace {

using Clock = std::chrono::steady_clock;
using Colour = std::array<guchar, 3>;

constexpr Colour kBackground{0, 128, 0};  // the window's, from the test's style
constexpr Colour kPage{30, 144, 255};
// For the cases about loads: no load is held that long, so only its end opens the gate.
constexpr unsigned kNoLimitMs = 600000;
constexpr auto kBound = std::chrono::seconds(30);

constexpr std::string_view kPageHtml = R"html(<!doctype html>
<html style="background: rgb(30,144,255)"><body>
<img src="gate://test/picture" alt="">
<script>requestAnimationFrame(() => requestAnimationFrame(() => { document.title = "painted"; }));</script>
</body></html>)html";

// Runs the main context until `done` holds or `bound` has passed; whether it holds.
bool iterate_until(const std::function<bool()>& done, Clock::duration bound = kBound) {
  const auto end = Clock::now() + bound;
  const guint tick = g_timeout_add(
      10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

class FirstDrawGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    auto style = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(style.get(), "window { background: rgb(0,128,0); }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_USER);
    context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    webkit_web_context_register_uri_scheme(context_.get(), "gate", on_request, this, nullptr);
    // As the shell's views draw: without GPU compositing.
    auto settings = GRef<WebKitSettings>::adopt(
        WEBKIT_SETTINGS(g_object_new(WEBKIT_TYPE_SETTINGS, "hardware-acceleration-policy",
                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr)));
    view_ = GRef<WebKitWebView>::share(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "settings", settings.get(), nullptr)));
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 320, 240);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_.get()));
  }
  void TearDown() override {
    release_pictures();
    gate_.reset();
    gtk_widget_destroy(GTK_WIDGET(window_));
  }

  // Holds the view behind a gate of this limit (the shell's without one), then loads the page and
  // shows the window.
  void open(std::optional<unsigned> limit_ms) {
    if (limit_ms)
      gate_.emplace(*limit_ms);
    else
      gate_.emplace();
    gate_->hold(view_.get());
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_.get(), "notify::title", G_CALLBACK(on_title), this);
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_terminated), this);
    webkit_web_view_load_uri(view_.get(), "gate://test/page");
    gtk_widget_show_all(GTK_WIDGET(window_));
  }

  // Ends the loads' pictures that are held: their loads then finish.
  void release_pictures() {
    for (auto& request : held_) {
      auto nothing = GRef<GInputStream>::adopt(g_memory_input_stream_new());
      webkit_uri_scheme_request_finish(request.get(), nothing.get(), 0, "image/png");
    }
    held_.clear();
  }

  // What the middle of the window shows on the X server once it has drawn again.
  Colour shown() {
    GtkWidget* window = GTK_WIDGET(window_);
    iterate_until([&] { return gtk_widget_get_mapped(window); });
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    bool painted = false;
    const gulong after = g_signal_connect_swapped(clock, "after-paint",
                                                  G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
    gtk_widget_queue_draw(window);
    iterate_until([&] { return painted; });
    g_signal_handler_disconnect(clock, after);
    GdkWindow* gdk = gtk_widget_get_window(window);
    auto pixel = GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_window(gdk, gdk_window_get_width(gdk) / 2, gdk_window_get_height(gdk) / 2, 1, 1));
    if (!pixel) return {};
    const guchar* p = gdk_pixbuf_read_pixels(pixel.get());
    return {p[0], p[1], p[2]};
  }

  // When the window first showed the page, looking at every frame until `until`; nullopt if not by then.
  std::optional<Clock::time_point> page_shown_by(Clock::time_point until) {
    for (; Clock::now() < until;)
      if (shown() == kPage) return Clock::now();
    return std::nullopt;
  }

  static void on_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* test = static_cast<FirstDrawGateTest*>(self);
    if (std::string_view(webkit_uri_scheme_request_get_path(request)) == "/picture") {
      test->held_.push_back(GRef<WebKitURISchemeRequest>::share(request));
      return;
    }
    auto page = GRef<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(kPageHtml.data(), kPageHtml.size(), nullptr));
    webkit_uri_scheme_request_finish(request, page.get(), static_cast<gint64>(kPageHtml.size()), "text/html");
  }
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* test = static_cast<FirstDrawGateTest*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) test->committed_.push_back(Clock::now());
    if (event == WEBKIT_LOAD_FINISHED) ++test->finished_;
  }
  static void on_title(WebKitWebView* view, GParamSpec*, gpointer self) {
    if (g_strcmp0(webkit_web_view_get_title(view), "painted") == 0)
      ++static_cast<FirstDrawGateTest*>(self)->painted_;
  }
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    ++static_cast<FirstDrawGateTest*>(self)->terminated_;
  }

  GRef<WebKitWebContext> context_;
  GRef<WebKitWebView> view_;
  GtkWindow* window_ = nullptr;
  std::optional<FirstDrawGate> gate_;
  std::vector<GRef<WebKitURISchemeRequest>> held_;
  std::vector<Clock::time_point> committed_;
  int finished_ = 0, painted_ = 0, terminated_ = 0;
};

TEST_F(FirstDrawGateTest, AViewIsNotDrawnBeforeItsPageHasLoaded) {
  open(kNoLimitMs);
  ASSERT_TRUE(iterate_until([&] { return painted_ == 1 && held_.size() == 1; }));
  EXPECT_EQ(shown(), kBackground) << "the page painted, but its load goes on";

  release_pictures();
  ASSERT_TRUE(iterate_until([&] { return finished_ == 1; }));
  EXPECT_TRUE(page_shown_by(Clock::now() + kBound));
}

// The web process dies with the page shown, or while its load is still held (whose end it may then
// report late); the page loaded again is held as the first was.
class FirstDrawGateAfterDeath : public FirstDrawGateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstDrawGateAfterDeath, AViewIsHeldAgainAfterItsWebProcessDied) {
  const bool shown_first = GetParam();
  open(kNoLimitMs);
  ASSERT_TRUE(iterate_until([&] { return painted_ == 1 && held_.size() == 1; }));
  if (shown_first) {
    release_pictures();
    ASSERT_TRUE(page_shown_by(Clock::now() + kBound));
  }
  webkit_web_view_terminate_web_process(view_.get());
  ASSERT_TRUE(iterate_until([&] { return terminated_ == 1; }));
  held_.clear();  // their process is gone
  webkit_web_view_reload(view_.get());
  ASSERT_TRUE(iterate_until([&] { return painted_ == 2 && !held_.empty(); }));
  EXPECT_EQ(shown(), kBackground) << "the page painted again, but its load goes on";

  release_pictures();
  ASSERT_TRUE(iterate_until([&] { return finished_ >= 1 + int{shown_first}; }));
  EXPECT_TRUE(page_shown_by(Clock::now() + kBound));
}

INSTANTIATE_TEST_SUITE_P(KilledWith, FirstDrawGateAfterDeath, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ThePageShown" : "ItsLoadHeld";
                         });

// The shell's limit: the page whose picture never comes shows once a second has passed since its
// commit, and well before four.
TEST_F(FirstDrawGateTest, ALoadHeldUpAfterItsCommitIsDrawnOnceTheLimitHasPassed) {
  const auto limit = std::chrono::seconds(1);
  open(std::nullopt);
  ASSERT_TRUE(iterate_until([&] { return !committed_.empty(); }));
  const Clock::time_point commit = committed_.front();
  const auto seen = page_shown_by(commit + 4 * limit);
  ASSERT_TRUE(seen) << "not drawn within four times the limit";
  EXPECT_GE(*seen - commit, limit) << "drawn before the limit";
  EXPECT_EQ(finished_, 0);
}

}  // namespace
}  // namespace velmo
