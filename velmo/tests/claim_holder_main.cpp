// A program of its own for the hand-over tests: claims the application id it is given on the session
// bus, prints "first" or "handed over", and, when first, "activated" for each later start, until it
// is killed.
#include <cstdio>

#include "unique_application.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  velmo::UniqueApplication unique;
  const bool first = unique.claim(argv[1], [] {
    std::puts("activated");
    std::fflush(stdout);
  });
  std::puts(first ? "first" : "handed over");
  std::fflush(stdout);
  if (!first) return 0;
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
