// The program's start-up pieces: the command name rule, the context thread, the start-up failures.
#include "lib.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <optional>

#include <velmo/named_thread.hpp>

namespace olva {
namespace {

TEST(CommandHandler, TakesOnlyTheExactNameOpenUrl) {
  struct Case {
    std::string name;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{{"open_url", true},
                                         {"Open_url", false},
                                         {"open_url ", false},
                                         {"OPEN_URL", false},
                                         {" open_url", false},
                                         {"open", false}}) {
    std::optional<velmo::Outcome> answer;
    {
      // An ftp link is refused before any launcher runs.
      velmo::Invocation invocation(c.name, {{"url", "ftp://example.com"}},
                                   [&](velmo::Outcome o) { answer = std::move(o); });
      EXPECT_EQ(command_handler(invocation), c.taken) << c.name;
      // A name it leaves is released unanswered, for the shell to reject.
      EXPECT_EQ(invocation.answered(), c.taken) << c.name;
      if (!c.taken) invocation.answer(velmo::Outcome::failure("released"));
    }
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->error, c.taken ? "Only http(s) URLs are allowed" : "released") << c.name;
  }
}

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMebibyteStackAndJoinsIt) {
  struct Seen {
    std::string recorded, os_name;
    std::size_t stack = 0;
    bool main_thread = true;
  } seen;
  const pthread_t caller = pthread_self();
  velmo::Context context = create_context_on_thread([&] {
    seen.recorded = velmo::current_thread_name();
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen.os_name = name;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen.stack);
    pthread_attr_destroy(&attr);
    seen.main_thread = pthread_equal(pthread_self(), caller);
    velmo::Context built;
    built.config.identity.product_name = "built on the thread";
    return built;
  });
  EXPECT_EQ(context.config.identity.product_name, "built on the thread");
  EXPECT_EQ(seen.recorded, "generated velmo context creation");
  EXPECT_EQ(seen.os_name, "generated velmo");  // the OS keeps 15 bytes
  EXPECT_EQ(seen.stack, 8388608u);
  EXPECT_FALSE(seen.main_thread);
  EXPECT_TRUE(velmo::current_thread_name().empty());
}

class StartupFailure : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupFailure, AFailingContextBuilderWritesOneLineAndEndsWith101) {
  EXPECT_EXIT(run_with([]() -> velmo::Context { throw std::runtime_error("broken"); }),
              ::testing::ExitedWithCode(101), "^the generated Velmo `Context` panicked during creation\n$");
}

TEST_F(StartupFailure, AShellThatCannotStartEndsWith101) {
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        run_with([] { return velmo::Context{}; });
      },
      ::testing::ExitedWithCode(101),
      "^error while running velmo application: cannot open a display for GTK\n$");
}

}  // namespace
}  // namespace olva
