// The hand-over between starts on a session bus of the test's own, with the other starts as real
// processes: a second start asks the first to activate and ends; a first that was killed or gave its
// name up is no first any more; a first that is stopped does not hold the next start for long; a
// first whose bus answers late still gets its name.
#include "unique_application.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace velmo {
namespace {

constexpr int kAnswerWaitMs = 20000;

// Runs this thread's main context until `done` holds or the wait is over; whether it holds.
bool iterate_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (!done() && std::chrono::steady_clock::now() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
  return done();
}

// A process started with `argv`, its standard output read line by line.
class Child {
 public:
  explicit Child(std::initializer_list<const char*> args) {
    std::vector<char*> argv;
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // The next line it writes, without its line feed; empty when none comes within the wait. This
  // process's main context runs meanwhile, so that a program holding a name here answers the bus.
  std::string next_line() {
    std::string line;
    for (char c; readable() && ::read(out_, &c, 1) == 1 && c != '\n';) line += c;
    return line;
  }
  void signal(int number) const { ::kill(pid_, number); }
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(std::exchange(pid_, -1), nullptr, 0);
  }

 private:
  bool readable() const {
    return iterate_until([this] {
      pollfd ready{out_, POLLIN, 0};
      return ::poll(&ready, 1, 0) == 1;
    });
  }
  pid_t pid_ = -1;
  int out_ = -1;
};

Child holder(const std::string& id) { return Child{VELMO_CLAIM_HOLDER, id.c_str()}; }

class UniqueApplicationTest : public ::testing::Test {
 protected:
  // One bus for the suite: this process's connection to it is GLib's one session connection.
  static void SetUpTestSuite() {
    bus_ = new Child{"dbus-daemon", "--session", "--nofork", "--print-address"};
    const std::string address = bus_->next_line();
    ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The bus goes before this process does; its end must not end the process.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(connection_, nullptr);
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
  }
  static void TearDownTestSuite() {
    g_clear_object(&connection_);
    delete bus_;
    bus_ = nullptr;
  }

  // Whether a program holds `name` on the bus now.
  static bool owned(const std::string& name) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    gboolean has_owner = FALSE;
    if (reply) g_variant_get(reply, "(b)", &has_owner);
    return has_owner;
  }

  // An id of this test's own.
  static std::string id() {
    return std::string("local.velmo_test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  static inline Child* bus_ = nullptr;
  static inline GDBusConnection* connection_ = nullptr;
};

TEST_F(UniqueApplicationTest, ASecondStartAsksTheFirstToActivateAndEnds) {
  Child first = holder(id());
  ASSERT_EQ(first.next_line(), "first");
  UniqueApplication second;
  EXPECT_FALSE(second.claim(id(), [] {}));
  EXPECT_EQ(first.next_line(), "activated") << "the request reached the first before the second ended";
}

TEST_F(UniqueApplicationTest, AFirstThatWasKilledOrGaveItsNameUpIsNoFirstAnyMore) {
  Child killed = holder(id());
  ASSERT_EQ(killed.next_line(), "first");
  killed.kill();
  // The bus lets the name go once it has seen the connection close.
  ASSERT_TRUE(iterate_until([&] { return !owned(id()); }));

  UniqueApplication unique;
  int activations = 0;
  EXPECT_TRUE(unique.claim(id(), [&] { ++activations; }));
  Child second = holder(id());
  EXPECT_EQ(second.next_line(), "handed over");
  EXPECT_TRUE(iterate_until([&] { return activations == 1; }));

  unique.release();
  Child after_release = holder(id());
  EXPECT_EQ(after_release.next_line(), "first");
}

TEST_F(UniqueApplicationTest, AStoppedFirstDoesNotHoldTheNextStartForLong) {
  Child stopped = holder(id());
  ASSERT_EQ(stopped.next_line(), "first");
  stopped.signal(SIGSTOP);

  const auto start = std::chrono::steady_clock::now();
  UniqueApplication second;
  EXPECT_TRUE(second.claim(id(), [] {})) << "the lock decides";
  // Far above the few seconds allowed, far below the bus's own 25 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

// The bus answers the first start only after the start has gone on without its name: once the
// registration ends, the name is the first's, and a later start hands over to it.
TEST_F(UniqueApplicationTest, AFirstWhoseBusAnswersLateStillGetsItsNameAndHandsOver) {
  bus_->signal(SIGSTOP);
  UniqueApplication first;
  int activations = 0;
  const bool went_on = first.claim(id(), [&] { ++activations; });
  bus_->signal(SIGCONT);
  ASSERT_TRUE(went_on);
  ASSERT_TRUE(iterate_until([&] { return owned(id()); })) << "the registration did not go on";

  Child second = holder(id());
  EXPECT_EQ(second.next_line(), "handed over");
  EXPECT_TRUE(iterate_until([&] { return activations == 1; }));
}

}  // namespace
}  // namespace velmo
