// The shell tests need a display: each run gets an X server of its own from xvfb-run. Listing the
// tests (as gtest_discover_tests does at build time) needs none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::string_view(argv[i]).starts_with("--gtest_list_tests");
  if (!listing && !std::getenv("VELMO_TEST_DISPLAY")) {
    ::setenv("VELMO_TEST_DISPLAY", "xvfb", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus: nothing here needs one
    std::vector<const char*> args{"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("xvfb-run", const_cast<char* const*>(args.data()));
    std::perror("xvfb-run");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
