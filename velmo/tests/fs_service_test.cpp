// The file commands in a temporary XDG data home: each path held to the call's scopes.
#include "fs_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder of its own under the system temp directory, and XDG_DATA_HOME
// points into it. The commands therefore resolve $APPDATA inside that folder, and `app_data_`
// names the path that in_app builds on: the data home joined with the identifier given to
// fs_commands.
class FsService : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep separate tests, and concurrent runs, out of each
    // other's folders. remove_all first clears anything left by a run that died before TearDown.
    root_ = fs::temp_directory_path() / ("velmo-fs-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    app_data_ = (root_ / "data" / "velmo.test").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  // The Caller carries `label` in both label slots and that label's current page, read from
  // handles_ at each call. A call made after handles_.drop therefore runs as the new page.
  Outcome run(const std::string& name, Json args, const std::string& label = "main",
              const std::vector<std::uint8_t>* body = nullptr) {
    return run_as(Caller{label, label, true, handles_.page(label)}, name, std::move(args), body);
  }
  // As a call that was made earlier, by the caller as it was then.
  Outcome run_as(const Caller& caller, const std::string& name, Json args,
                 const std::vector<std::uint8_t>* body = nullptr) {
    // The command is named with the "plugin:fs|" prefix that the argument errors quote, and its
    // only scope is scope_.
    const CommandCall call{caller, "plugin:fs|" + name, args, body, {&scope_}};
    // at() throws for a name fs_commands did not register, so a misspelt command ends the test
    // instead of returning an Outcome.
    return commands_.at(name)(call);
  }
  std::string in_app(const std::string& rest) const { return app_data_ + "/" + rest; }
  std::string file_text(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path root_;
  std::string app_data_;
  // One allowed pattern, everything under $APPDATA, so any path outside the application folder is
  // refused.
  PathScope scope_{{{"$APPDATA/**"}}, {}};
  FsHandles handles_;
  // Members are built in declaration order, so handles_ already exists when fs_commands receives
  // it.
  Commands commands_ = fs_commands("velmo.test", handles_);
};

TEST_F(FsService, WritesAndReadsInsideTheApplicationFolder) {
  // With recursive set, one call creates both OLVA and OLVA/history.
  ASSERT_TRUE(run("mkdir", {{"path", in_app("OLVA/history")}, {"options", {{"recursive", true}}}}).ok);
  const std::string settings = in_app("OLVA/settings.json");
  EXPECT_EQ(run("exists", {{"path", settings}}).value, false);
  ASSERT_TRUE(run("write_text_file", {{"path", settings}, {"contents", "{\n  \"a\": 1\n}"}}).ok);
  EXPECT_EQ(run("exists", {{"path", settings}}).value, true);
  EXPECT_EQ(run("read_text_file", {{"path", settings}}).value, "{\n  \"a\": 1\n}");

  // Bytes as a JSON array and as the binary IPC body.
  const std::string blob = in_app("OLVA/blob.bin");
  // 0, 128 and 255 cover the lowest, a high-bit and the highest byte value; read_file answers with
  // the same bytes as a JSON array.
  ASSERT_TRUE(run("write_file", {{"path", blob}, {"data", {0, 128, 255}}}).ok);
  EXPECT_EQ(run("read_file", {{"path", blob}}).value.dump(), "[0,128,255]");
  const std::vector<std::uint8_t> body{'r', 'a', 'w', 0};
  // No "data" argument is given, so the bytes come from the body. The trailing 0 checks that the
  // length, not a terminator, ends the data, which is why the expected string is built with an
  // explicit length of 4.
  ASSERT_TRUE(run("write_file", {{"path", blob}}, "main", &body).ok);
  EXPECT_EQ(file_text(blob), std::string("raw\0", 4));

  struct stat info {};
  ASSERT_EQ(::stat(blob.c_str(), &info), 0);
  // Masking with 0777 drops the file-type bits and leaves owner read and write only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FsService, RefusesPathsOutsideTheScopesAndBadArguments) {
  const std::string outside = (root_ / "outside.txt").string();
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // The ".." case resolves to root_/data/escape, outside $APPDATA, so it is refused although its
  // text starts inside the application folder. Bytes must be integers from 0 to 255, so 256 and -1
  // both fail.
  const std::vector<Case> cases{
      {"read_text_file", {{"path", "/etc/hostname"}}, "forbidden path: /etc/hostname"},
      {"write_text_file", {{"path", outside}, {"contents", "x"}}, "forbidden path: " + outside},
      {"exists", {{"path", "relative/settings.json"}}, "forbidden path: relative/settings.json"},
      {"mkdir", {{"path", in_app("OLVA/../../escape")}}, "forbidden path: " + in_app("OLVA/../../escape")},
      {"read_file",
       {{"path", 7}},
       "invalid args `path` for command `plugin:fs|read_file`: expected a string"},
      {"write_file",
       {{"path", in_app("x")}, {"data", {1, 256}}},
       "invalid args `data` for command `plugin:fs|write_file`: expected an array of bytes"},
      {"write_file",
       {{"path", in_app("x")}, {"data", {-1}}},
       "invalid args `data` for command `plugin:fs|write_file`: expected an array of bytes"},
      {"write_text_file",
       {{"path", in_app("x")}},
       "invalid args `contents` for command `plugin:fs|write_text_file`: expected a string"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.command, c.args);
    // "accepted" stands in for success, so a call that wrongly succeeds shows up as a mismatch
    // beside its command and arguments.
    EXPECT_EQ(outcome.ok ? "accepted" : outcome.error, c.error) << c.command << " " << c.args.dump();
  }
  // The refused write and mkdir must have created nothing.
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(root_ / "data" / "escape"));
  // A failure of the system names the path.
  const Outcome missing = run("read_text_file", {{"path", in_app("none.json")}});
  // Only the path is checked, not the system's wording of the error.
  EXPECT_NE(missing.error.find(in_app("none.json")), std::string::npos) << missing.error;
}

TEST_F(FsService, OpenedFilesBelongToTheViewThatOpenedThem) {
  ASSERT_TRUE(run("mkdir", {{"path", in_app("OLVA")}, {"options", {{"recursive", true}}}}).ok);
  const std::string log = in_app("OLVA/log.txt");
  const Outcome opened =
      run("open", {{"path", log}, {"options", {{"write", true}, {"create", true}, {"truncate", true}}}});
  ASSERT_TRUE(opened.ok) << opened.error;
  const Json rid = opened.value;
  // write answers with the number of bytes written: 2, then 1, giving "abc".
  EXPECT_EQ(run("write", {{"rid", rid}, {"data", {'a', 'b'}}}).value, 2);
  EXPECT_EQ(run("write", {{"rid", rid}, {"data", {'c'}}}).value, 1);
  EXPECT_EQ(file_text(log), "abc");

  // The same id used from the view labelled chat-7 is refused, because the handle belongs to main.
  EXPECT_FALSE(run("write", {{"rid", rid}, {"data", {'x'}}}, "chat-7").ok);
  handles_.drop("main");  // the view navigated
  // Dropping main's page forgets its ids, so the id is unknown even to main now.
  EXPECT_EQ(run("write", {{"rid", rid}, {"data", {'x'}}}).error, "unknown resource id: " + rid.dump());
  EXPECT_EQ(file_text(log), "abc");
}

std::size_t open_descriptors() {
  // The iterator's own descriptor is counted too, but it appears in every count, so only
  // differences between counts matter.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(FsService, AnOpenThatOutlivesItsPageClosesTheFileAndFails) {
  ASSERT_TRUE(run("mkdir", {{"path", in_app("OLVA")}, {"options", {{"recursive", true}}}}).ok);
  const Json open_log{{"path", in_app("OLVA/log.txt")}, {"options", {{"write", true}, {"create", true}}}};
  const std::size_t before = open_descriptors();
  // The call was queued on the worker while the main view's page was replaced.
  const Caller queued{"main", "main", true, handles_.page("main")};
  handles_.drop("main");
  const Outcome late = run_as(queued, "open", open_log);
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.error, "the page that opened the file is gone: " + in_app("OLVA/log.txt"));
  // The unchanged count shows the late open left no descriptor behind.
  EXPECT_EQ(open_descriptors(), before);

  // The new page opens the same file as usual, and its ids are not the late call's.
  const Outcome opened = run("open", open_log);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(run("write", {{"rid", opened.value}, {"data", {'a'}}}).value, 1);
  EXPECT_EQ(open_descriptors(), before + 1);
  handles_.drop("main");
  // Dropping the page closes the file its open left open, bringing the count back down by one.
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace velmo
