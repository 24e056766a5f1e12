// The profile lock between real processes: a second holder is refused without a trace, neither a
// killed holder nor a child it launched keeps the folder locked, a lock the system refuses is not
// taken for another program, a symbolic link in the lock file's place is not followed, and nothing
// but a regular file there is taken or waited for.
#include "profile_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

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

  // Whether a fresh holder in this process can take `folder` now (and lets it go again).
  bool free_now() const { return free_now(folder_); }
  static bool free_now(const fs::path& folder) { return ProfileLock().take(folder).empty(); }

  // How many descriptors of this process are open on `folder`'s lock file.
  static int descriptors_on_lock(const fs::path& folder) {
    const fs::path file = fs::canonical(folder) / "instance.lock";
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code unreadable;
      if (fs::read_symlink(fd.path(), unreadable) == file) ++count;
    }
    return count;
  }

  fs::path folder_;
};

TEST_F(ProfileLockTest, ASecondHolderIsRefusedWithoutChangingTheFileUntilTheFirstLetsGo) {
  std::optional<ProfileLock> first(std::in_place);
  ASSERT_EQ(first->take(folder_), "");
  EXPECT_TRUE(first->held());

  ProfileLock second;
  for (int refusal = 0; refusal < 3; ++refusal) {
    EXPECT_EQ(second.take(folder_), "another instance is already running on " + folder_.string());
    EXPECT_FALSE(second.held());
  }
  EXPECT_EQ(fs::file_size(folder_ / "instance.lock"), 0u);
  EXPECT_EQ(descriptors_on_lock(folder_), 1) << "a refusal keeps no descriptor";

  first.reset();
  EXPECT_EQ(second.take(folder_), "");
  EXPECT_TRUE(second.held());
  EXPECT_EQ(descriptors_on_lock(folder_), 1);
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

TEST_F(ProfileLockTest, TakingAgainLetsGoOfWhatWasHeldFirst) {
  const fs::path other = folder_ / "other";
  fs::create_directories(other);
  ProfileLock lock;
  ASSERT_EQ(lock.take(folder_), "");
  EXPECT_EQ(lock.take(folder_), "") << "the same folder again is no second program";
  EXPECT_EQ(lock.take(other), "");
  EXPECT_TRUE(free_now(folder_));
  EXPECT_EQ(descriptors_on_lock(folder_), 0);
  EXPECT_FALSE(free_now(other));
}

// Seconds a child's `take` may run before it counts as hung; a refusal comes at once.
constexpr unsigned kHungAfterSeconds = 10;

// Runs `take` in a child, which the alarm ends if it hangs, and gives back its answer ("hung" then).
// With `flock_error`, the kernel refuses the child's flock calls with it, as a file system without
// locks does.
std::string take_in_child(const fs::path& folder, int flock_error = 0) {
  int answer[2];
  if (::pipe(answer) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answer[0]);
    ::alarm(kHungAfterSeconds);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(flock_error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    std::string text = "no filter";
    if (flock_error == 0 || (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                             ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0))
      text = ProfileLock().take(folder);
    (void)!::write(answer[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(answer[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "hung";
  return text;
}

TEST_F(ProfileLockTest, ALockTheSystemRefusesIsToldAsItsErrorNotAsAnotherProgram) {
  EXPECT_EQ(take_in_child(folder_, ENOLCK),
            "cannot lock " + (folder_ / "instance.lock").string() + ": No locks available (os error 37)");
  EXPECT_TRUE(free_now());
}

TEST_F(ProfileLockTest, ASymbolicLinkInPlaceOfTheLockFileIsNotFollowed) {
  const fs::path lock_file = folder_ / "instance.lock";
  const std::string refusal =
      "cannot open " + lock_file.string() + ": it is a symbolic link, which is not followed";
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directories(elsewhere);

  const fs::path kept = elsewhere / "kept";
  std::ofstream(kept) << "someone else's";
  fs::create_symlink(kept, lock_file);
  ProfileLock lock;
  EXPECT_EQ(lock.take(folder_), refusal);
  EXPECT_FALSE(lock.held());
  const int fd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the link's target is not locked";
  ::close(fd);
  std::stringstream text;
  text << std::ifstream(kept).rdbuf();
  EXPECT_EQ(text.str(), "someone else's");

  const fs::path absent = elsewhere / "absent";
  fs::remove(lock_file);
  fs::create_symlink(absent, lock_file);
  EXPECT_EQ(lock.take(folder_), refusal);
  EXPECT_FALSE(fs::exists(absent)) << "a dangling link made no file";
}

// Whatever kind of file is in the lock file's place, the start is told why at once and takes
// nothing; a FIFO would block an open that waits for a writer.
TEST_F(ProfileLockTest, NothingButARegularFileIsTakenAndNoneIsWaitedFor) {
  const fs::path lock_file = folder_ / "instance.lock";
  const std::string not_regular = "cannot open " + lock_file.string() + ": it is not a regular file";
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* kind;
    std::function<void()> plant;
    std::string refusal;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ::mkfifo(lock_file.c_str(), 0600); }, not_regular},
      {"a folder", [&] { fs::create_directory(lock_file); }, not_regular},
      {"a symbolic link to a FIFO", [&] { fs::create_symlink(fifo, lock_file); },
       "cannot open " + lock_file.string() + ": it is a symbolic link, which is not followed"},
  };
  for (const Case& c : cases) {
    fs::remove_all(lock_file);
    c.plant();
    EXPECT_EQ(take_in_child(folder_), c.refusal) << c.kind;
  }
  fs::remove_all(lock_file);
  EXPECT_EQ(take_in_child(folder_), "") << "a regular file in its place again is taken";
}

}  // namespace
}  // namespace velmo
