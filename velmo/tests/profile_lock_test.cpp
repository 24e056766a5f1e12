// The profile lock between real processes: a second holder is refused, and neither a killed holder
// nor a child it launched keeps the folder locked.
#include "profile_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

extern char** environ;

namespace velmo {
namespace {

namespace fs = std::filesystem;

class ProfileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("velmo-lock-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Whether a fresh holder in this process can take the folder now (and lets it go again).
  bool free_now() const { return ProfileLock().take(folder_).empty(); }

  fs::path folder_;
};

TEST_F(ProfileLockTest, ASecondHolderIsRefusedWithoutChangingTheFileUntilTheFirstLetsGo) {
  std::optional<ProfileLock> first(std::in_place);
  ASSERT_EQ(first->take(folder_), "");
  EXPECT_TRUE(first->held());

  ProfileLock second;
  EXPECT_EQ(second.take(folder_), "another instance is already running on " + folder_.string());
  EXPECT_FALSE(second.held());
  EXPECT_EQ(fs::file_size(folder_ / "instance.lock"), 0u);

  first.reset();
  EXPECT_EQ(second.take(folder_), "");
  EXPECT_TRUE(second.held());
}

TEST_F(ProfileLockTest, AKilledHoldersLockIsTakenAgain) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ProfileLock lock;
    const char taken = lock.take(folder_).empty() ? 'y' : 'n';
    (void)!::write(ready[1], &taken, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(taken, 'y');
  EXPECT_FALSE(free_now());

  ::kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(free_now());
}

TEST_F(ProfileLockTest, AChildTheHolderLaunchedDoesNotKeepTheLock) {
  std::optional<ProfileLock> holder(std::in_place);
  ASSERT_EQ(holder->take(folder_), "");
  const char* argv[] = {"sleep", "30", nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);

  holder.reset();
  EXPECT_TRUE(free_now());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace velmo
