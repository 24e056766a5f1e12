#include "velmo/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "atomic_write.hpp"
#include "temp_folder.hpp"

namespace velmo::files {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t entries_in(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(Files, WriteThenReadBack) {
  testing::TempFolder tmp;
  const std::string text = tmp / "settings.json";
  const std::string binary = tmp / "blob.bin";
  const std::string bytes("\x89PNG\0\xff\x00z", 8);
  EXPECT_FALSE(exists(text));
  ASSERT_EQ(write_atomic(text, "{\n  \"a\": \"\xC3\xA6\"\n}"), "");
  ASSERT_EQ(write_atomic(binary, bytes), "");
  EXPECT_TRUE(exists(text));
  EXPECT_EQ(read_text(text).value, "{\n  \"a\": \"\xC3\xA6\"\n}");
  EXPECT_EQ(read_text(text).error, "");
  auto read = read_bytes(binary);
  EXPECT_EQ(std::string(read.value.begin(), read.value.end()), bytes);
  EXPECT_EQ(mode_of(text), 0600u);
  EXPECT_EQ(entries_in(tmp.path()), 2u);  // no temporary file left behind
}

TEST(Files, ReplacingAFileMakesItPrivate) {
  testing::TempFolder tmp;
  const std::string path = tmp / "settings.json";
  std::ofstream(path) << "old contents that are longer";
  fs::permissions(path, fs::perms(0644));
  ASSERT_EQ(write_atomic(path, "new"), "");
  EXPECT_EQ(content_of(path), "new");
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(Files, InterruptedWriteLeavesTheOldFile) {
  testing::TempFolder tmp;
  const std::string path = tmp / "history.json";
  std::ofstream(path) << "[1,2,3]";
  std::string seen_temp;
  auto error = detail::write_atomic(path, "[1,2,3,4", [&](const std::string& temp) {
    seen_temp = temp;
    EXPECT_EQ(content_of(temp), "[1,2,3,4");  // written in full beside the target
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(path).parent_path());
    return std::string("No space left on device (os error 28): ") + path;
  });
  EXPECT_EQ(error, "No space left on device (os error 28): " + path);
  EXPECT_EQ(content_of(path), "[1,2,3]");
  EXPECT_FALSE(exists(seen_temp));
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(Files, AWriteKilledBeforeItCompletesLeavesNothingBehind) {
  testing::TempFolder tmp;
  const std::string path = tmp / "settings.json";
  std::ofstream(path) << "{}";
  // The kernel kills the writer inside the write: past its file size limit it sends SIGXFSZ.
  const auto write_past_the_limit = [&] {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    (void)write_atomic(path, std::string(1 << 16, 'x'));
    ::_exit(0);
  };
  EXPECT_EXIT(write_past_the_limit(), ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(content_of(path), "{}");
  EXPECT_EQ(entries_in(tmp.path()), 1u);  // no half-written temporary file beside it
}

TEST(Files, FailuresCarryTheSystemText) {
  testing::TempFolder tmp;
  const std::string missing = tmp / "nope/settings.json";
  const std::string bad = tmp / "bad.txt";
  std::ofstream(bad) << "caf\xE9";
  const std::pair<std::string, std::string> cases[] = {
      {read_text(missing).error, "No such file or directory (os error 2): " + missing},
      {read_bytes(missing).error, "No such file or directory (os error 2): " + missing},
      {write_atomic(missing, "x"), "No such file or directory (os error 2): " + missing},
      {read_text(tmp.path()).error, "Is a directory (os error 21): " + tmp.path()},
      {read_text(bad).error, "invalid UTF-8 in file: " + bad},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(error, expected);
  EXPECT_EQ(read_text(bad).value, "");
}

TEST(Files, MakeDirectory) {
  testing::TempFolder tmp;
  // Recursive creates every missing folder, the application folder itself included, all private.
  const std::string app = tmp / "data/local.olva";
  const std::string deep = app + "/OLVA/attachments/ab";
  ASSERT_EQ(make_directory(deep, true), "");
  for (const auto& folder : {tmp / "data", app, app + "/OLVA", deep})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  EXPECT_EQ(make_directory(deep, true), "");  // existing is fine
  EXPECT_EQ(make_directory(deep + "/", true), "");

  EXPECT_EQ(make_directory(deep, false), "File exists (os error 17): " + deep);
  EXPECT_EQ(make_directory(tmp / "a/b", false), "No such file or directory (os error 2): " + (tmp / "a/b"));
  ASSERT_EQ(make_directory(tmp / "single", false), "");
  EXPECT_EQ(mode_of(tmp / "single"), 0700u);

  std::ofstream(tmp / "file") << "x";
  EXPECT_EQ(make_directory(tmp / "file", true), "File exists (os error 17): " + (tmp / "file"));
  EXPECT_EQ(make_directory(tmp / "file/sub", true), "Not a directory (os error 20): " + (tmp / "file/sub"));
}

}  // namespace
}  // namespace velmo::files
