// Pieces of the runtime that need no display: the service order, page addresses, late answers, application ids.
#include <gtest/gtest.h>

#include <thread>

#include "shell.hpp"
#include "unique_application.hpp"
#include "window.hpp"

namespace velmo {
namespace {

// Nine core services come first, in this order with channel last; "fs" is appended only when the
// second argument is true.
TEST(Registry, CoreServicesThenTheChannelThenTheFileAccessService) {
  Shell shell(Context{}, {});
  const std::vector<std::string> core{"path",      "event", "window", "webview", "app",
                                      "resources", "image", "menu",   "channel"};
  EXPECT_EQ(build_registry(shell, false).names(), core);
  std::vector<std::string> with_fs = core;
  with_fs.push_back("fs");
  EXPECT_EQ(build_registry(shell, true).names(), with_fs);
}

// The id depends on both the identifier and the folder: the same pair gives the same id, and a
// change in either gives another. Identifiers that are empty, contain an empty segment or a '!',
// or start with a digit give nullopt.
TEST(ApplicationId, OnePerFolderAndAlwaysValidOrNone) {
  const auto a = application_id("local.olva", "/home/a/.local/share/local.olva");
  ASSERT_TRUE(a);
  EXPECT_TRUE(g_application_id_is_valid(a->c_str())) << *a;
  EXPECT_TRUE(a->starts_with("local.olva.")) << *a;
  EXPECT_EQ(application_id("local.olva", "/home/a/.local/share/local.olva"), a);
  EXPECT_NE(application_id("local.olva", "/home/b/.local/share/local.olva"), a);
  EXPECT_NE(application_id("velmo.shell-test", "/home/a/.local/share/local.olva"), a);
  for (const char* identifier : {"", "local..olva", "local.olva!", "1local.olva"})
    EXPECT_EQ(application_id(identifier, "/home/a"), std::nullopt) << identifier;
}

TEST(PageAddress, PathsStayOnThePageOriginAndLocalMeansThatOrigin) {
  EXPECT_EQ(page_url("index.html"), "olva://localhost/index.html");
  EXPECT_EQ(page_url("/chat?buddy=7&name=A%20B"), "olva://localhost/chat?buddy=7&name=A%20B");
  EXPECT_EQ(page_url("https://example.com/x"), "olva://localhost/https://example.com/x");
  EXPECT_EQ(page_url("//example.com/x"), "olva://localhost/example.com/x");

  const std::vector<std::pair<std::string, bool>> uris{
      {"olva://localhost/", true},   {"olva://localhost", true},          {"olva://localhost/chat?x=1", true},
      {"olva://localhost?x", true},  {"olva://localhost.evil/", false},   {"olva://localhostx/", false},
      {"https://localhost/", false}, {"http://olva://localhost/", false}, {"", false},
  };
  for (const auto& [uri, local] : uris) EXPECT_EQ(is_local_uri(uri), local) << uri;
}

TEST(Invocation, AnAnswerFromAnotherThreadArrivesOnTheMainLoop) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread::id answered_on;
  Outcome answer;
  Invocation invocation("slow", Json::object(), [&](Outcome o) {
    answered_on = std::this_thread::get_id();
    answer = std::move(o);
    g_main_loop_quit(loop);
  });
  // While this thread holds the main context, as the running shell does, the answer must wait for it.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  // resolve runs on another thread and the thread is joined, yet because this thread holds the
  // default context the callback cannot have run yet.
  std::thread([inv = std::move(invocation)]() mutable { inv.resolve(42); }).join();
  EXPECT_FALSE(answer.value == 42);
  g_main_loop_run(loop);
  g_main_context_release(nullptr);
  g_main_loop_unref(loop);
  // The callback ran on the test thread, inside g_main_loop_run, which its own g_main_loop_quit
  // ended.
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  EXPECT_EQ(answer.value, 42);
}

}  // namespace
}  // namespace velmo
