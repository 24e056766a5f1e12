// open_url against stub launchers: shell scripts on a temporary PATH that record their argv.
#include "open_url.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "launcher.hpp"

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;
using namespace std::string_literals;

namespace {

constexpr const char* kAllowed = "Only http(s) URLs are allowed";

// Runs the main loop until the command answers, as the shell's loop would.
template <typename Start>
std::optional<std::string> answer_of(Start start) {
  std::optional<std::optional<std::string>> answer;
  start([&](std::optional<std::string> a) { answer = std::move(a); });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return *answer;
}

std::optional<std::string> opened(std::string_view url, bool wsl) {
  return answer_of([&](olva::UrlAnswer done) { olva::open_url(url, wsl, std::move(done)); });
}

class OpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "open_url_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "bin");
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // A launcher that records its name and arguments (NUL-separated, an empty field ends a call),
  // then runs `then`.
  void stub(const std::string& name, const std::string& then = "exit 0", bool executable = true) {
    const fs::path file = dir_ / "bin" / name;
    std::ofstream(file) << "#!/bin/sh\n"
                        << "printf '%s\\0' \"${0##*/}\" \"$@\" >> '" << log().string() << "'\n"
                        << "printf '\\0' >> '" << log().string() << "'\n"
                        << then << "\n";
    chmod(file.c_str(), executable ? 0755 : 0644);
  }

  fs::path log() const { return dir_ / "calls"; }

  Calls calls() const {
    std::ifstream in(log(), std::ios::binary);
    Calls out;
    std::vector<std::string> call;
    for (std::string field; std::getline(in, field, '\0');) {
      if (!field.empty()) {
        call.push_back(field);
      } else {
        out.push_back(call);
        call.clear();
      }
    }
    return out;
  }

  fs::path dir_;
  std::string saved_path_;
};

TEST_F(OpenUrl, TrimsWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string given, opened;
  };
  const Case cases[] = {
      {" \thttps://a.example/x\n ", "https://a.example/x"},
      {"\xC2\xA0https://a.example/\xC2\xA0", "https://a.example/"},        // no-break space
      {"\xE3\x80\x80https://a.example/\xE3\x80\x80", "https://a.example/"},  // ideographic space
      // the rest of the set: VT, FF, CR, U+0085, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F
      {"\v\f\r\xC2\x85\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8Ahttp://a.example/"
       "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F",
       "http://a.example/"},
      {"  https://a.example/a b\tc\xC2\xA0" "d \n", "https://a.example/a b\tc\xC2\xA0" "d"},
      {"https://a.example/\xE2\x80\x8B", "https://a.example/\xE2\x80\x8B"},  // U+200B is not White_Space
      {" http://", "http://"},
      {"https://", "https://"},
  };
  stub("xdg-open");
  Calls expected;
  for (const Case& c : cases) {
    EXPECT_EQ(opened(c.given, false), std::nullopt) << c.given;
    expected.push_back({"xdg-open", c.opened});
  }
  EXPECT_EQ(calls(), expected);
}

TEST_F(OpenUrl, RefusesAnythingButAnHttpPrefixWithoutStartingAProcess) {
  const std::string refused[] = {
      "HTTP://a.example/", "Https://a.example/", "ftp://a.example/", "", " \t\n\xE3\x80\x80",
      "see http://a.example/", "a.example", "http:/a.example", "\xE2\x80\x8Bhttps://a.example/",
      "https://a.example/\0.evil.example/"s,  // a launcher would see only the text before the NUL
  };
  for (const char* name : {"wslview", "xdg-open", "gio", "gnome-open", "kde-open"}) stub(name);
  for (const std::string& url : refused) {
    EXPECT_EQ(opened(url, true), kAllowed) << url;
  }
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(OpenUrl, FallsThroughLaunchersThatCannotStart) {
  stub("xdg-open", "exit 0", /*executable=*/false);
  stub("gio");
  stub("gnome-open");
  EXPECT_EQ(opened("https://a.example/", false), std::nullopt);
  EXPECT_EQ(calls(), (Calls{{"gio", "open", "https://a.example/"}}));
}

TEST_F(OpenUrl, FirstLauncherThatStartsDecides) {
  struct Case {
    std::string then, failure;
  };
  const Case cases[] = {
      {"exit 1", "Launcher xdg-open https://a.example/ failed with exit status 1"},
      {"kill -TERM $$", "Launcher xdg-open https://a.example/ failed with signal 15"},
  };
  stub("gio");
  for (const Case& c : cases) {
    fs::remove(log());
    stub("xdg-open", c.then);
    EXPECT_EQ(opened("https://a.example/", false), c.failure);
    EXPECT_EQ(calls(), (Calls{{"xdg-open", "https://a.example/"}})) << "gio must not run";
  }
}

TEST_F(OpenUrl, AnswersWhenTheLauncherExitsAndLeavesTheLoopRunningMeanwhile) {
  // The launcher runs until the loop has served other work; it gives up after 30 s, so a command
  // that waited for it on the loop's thread answers late instead of hanging the test.
  const fs::path gate = dir_ / "gate";
  stub("xdg-open", "i=0; while [ ! -e '" + gate.string() +
                       "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                       "exit 3");
  std::optional<std::optional<std::string>> answer;
  olva::open_url("https://a.example/", false, [&](std::optional<std::string> a) { answer = std::move(a); });
  EXPECT_FALSE(answer) << "answered before the launcher exited";

  bool served = false;
  g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* served = static_cast<bool*>(data);
        *served = true;
        return G_SOURCE_REMOVE;
      },
      &served);
  while (!served) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(answer) << "answered before the launcher exited";

  std::ofstream(gate).put('\n');
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(*answer, "Launcher xdg-open https://a.example/ failed with exit status 3");
  EXPECT_EQ(calls(), (Calls{{"xdg-open", "https://a.example/"}}));
}

TEST_F(OpenUrl, WithoutAnyLauncherAnswersTheLastStartError) {
  const std::string url = "https://a.example/";
  EXPECT_EQ(opened(url, true), std::system_category().message(ENOENT));

  stub("wslview", "exit 0", false);
  stub("xdg-open", "exit 0", false);
  EXPECT_EQ(opened(url, true), std::system_category().message(ENOENT));

  stub("kde-open", "exit 0", false);
  EXPECT_EQ(opened(url, true), std::system_category().message(EACCES));
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(OpenUrl, WslviewIsTriedFirstOnlyUnderWsl) {
  stub("wslview");
  stub("xdg-open");
  EXPECT_EQ(opened("https://a.example/", true), std::nullopt);
  EXPECT_EQ(opened("https://a.example/", false), std::nullopt);
  EXPECT_EQ(calls(), (Calls{{"wslview", "https://a.example/"}, {"xdg-open", "https://a.example/"}}));
}

TEST_F(OpenUrl, LauncherRunsWithNullStreamsAndTheAppsEnvironmentAndFolder) {
  setenv("OLVA_TEST_MARK", "inherited", 1);
  const fs::path out = dir_ / "context";
  // Read the shell's own streams ($$) before anything redirects them.
  stub("xdg-open", "seen=$(/bin/readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                   "printf '%s\\n' \"$seen\" \"$OLVA_TEST_MARK\" \"$PWD\" > '" + out.string() + "'");
  EXPECT_EQ(opened("https://a.example/", false), std::nullopt);
  unsetenv("OLVA_TEST_MARK");
  std::stringstream seen;
  seen << std::ifstream(out).rdbuf();
  EXPECT_EQ(seen.str(), "/dev/null\n/dev/null\n/dev/null\ninherited\n" +
                            fs::current_path().string() + "\n");
}

TEST_F(OpenUrl, CommandReadsTheUrlTextOfItsArguments) {
  struct Case {
    const char* args;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {R"({})", "command open_url is missing the required key url"},
      {R"(["https://a.example/"])", "command open_url is missing the required key url"},
      {R"({"link": "https://a.example/"})", "command open_url is missing the required key url"},
      {R"({"url": 5})", "command open_url needs a text for the key url"},
      {R"({"url": null})", "command open_url needs a text for the key url"},
      {R"({"url": "https://a.example/\u0000x"})", kAllowed},
      {R"({"url": " https://a.example/ ", "other": 1})", std::nullopt},
  };
  stub("xdg-open");
  for (const Case& c : cases) {
    const auto args = nlohmann::ordered_json::parse(c.args);
    EXPECT_EQ(answer_of([&](olva::UrlAnswer done) { olva::open_url_command(args, std::move(done)); }), c.answer)
        << c.args;
  }
  EXPECT_EQ(calls(), (Calls{{"xdg-open", "https://a.example/"}}));
}

TEST(DetectWsl, ReadsTheKernelReleaseAndRulesOutContainers) {
  struct Case {
    const char* release;  // nullptr: no such file
    const char* marker;   // a container's marker file, or nullptr
    bool wsl;
  };
  const Case cases[] = {
      {"5.15.153.1-microsoft-standard-WSL2", nullptr, true},
      {"4.4.0-19041-Microsoft", nullptr, true},
      {"6.1.0-18-amd64", nullptr, false},
      {nullptr, nullptr, false},
      {"5.15.153.1-microsoft-standard-WSL2", ".dockerenv", false},
      {"5.15.153.1-microsoft-standard-WSL2", "run/.containerenv", false},
  };
  for (const Case& c : cases) {
    std::string tmpl = (fs::temp_directory_path() / "detect_wsl.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path root = tmpl;
    if (c.release) {
      fs::create_directories(root / "proc/sys/kernel");
      std::ofstream(root / "proc/sys/kernel/osrelease") << c.release << "\n";
    }
    if (c.marker) {
      fs::create_directories((root / c.marker).parent_path());
      std::ofstream(root / c.marker);
    }
    EXPECT_EQ(olva::detect_wsl(root), c.wsl) << (c.release ? c.release : "none") << " "
                                             << (c.marker ? c.marker : "");
    fs::remove_all(root);
  }
}

}  // namespace
