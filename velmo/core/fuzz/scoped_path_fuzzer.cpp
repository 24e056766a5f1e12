// The scope check behind the fs commands, with the main window's real scopes, against a real
// application-data folder whose links lead in, out and nowhere. Whatever the path, an allowed answer
// must be a path that the kernel resolves to somewhere inside the folder.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <olva/generated_context.hpp>

#include "velmo/grants.hpp"
#include "velmo/paths.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIdentifier = "local.olva";

struct Fixture {
  std::string root;
  std::string app_real;              // the application-data folder, resolved independently
  velmo::Environment envs[2];        // the data home as a plain folder and through a link
  std::vector<std::string> apps[2];  // prefixes an input can start from, per environment
  std::vector<std::vector<const velmo::PathScope*>> scopes;  // one list per scoped fs command
};

Fixture* fixture = nullptr;

void remove_fixture() { fs::remove_all(fixture->root); }

void build_fixture() {
  static const velmo::Context context = olva::create_generated_context();
  static Fixture f;
  std::string pattern = (fs::temp_directory_path() / "velmo-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) abort();
  f.root = fs::canonical(pattern).string();
  const fs::path root = f.root, app = root / "data" / kIdentifier, olva = app / "OLVA";
  fs::create_directories(olva / "history");
  fs::create_directories(root / "outside");
  fs::create_directories(root / "data" / "local.olvaX");
  std::ofstream(olva / "settings.json") << "{}";
  std::ofstream(root / "outside" / "secret.txt") << "secret";
  fs::create_directory_symlink(root / "data", root / "datalink");
  fs::create_directory_symlink(root / "outside", olva / "out");
  fs::create_directory_symlink("..", olva / "up");
  fs::create_directory_symlink("../..", olva / "upup");
  fs::create_directory_symlink("../../local.olvaX", olva / "sibling");
  fs::create_directory_symlink("/", olva / "root");
  fs::create_directory_symlink("OLVA", app / "inner");
  fs::create_symlink(root / "outside" / "secret.txt", olva / "secret");
  fs::create_symlink("settings.json", olva / "settings-link");
  fs::create_symlink(root / "outside" / "missing.txt", olva / "dangling");
  fs::create_symlink("loop", olva / "loop");
  f.app_real = fs::canonical(app).string();

  const std::string data_homes[] = {(root / "data").string(), (root / "datalink").string()};
  for (int e = 0; e < 2; ++e) {
    f.envs[e].vars = {{"HOME", (root / "home").string()}, {"XDG_DATA_HOME", data_homes[e]}};
    const std::string a = data_homes[e] + "/" + std::string(kIdentifier);
    f.apps[e] = {"", a, a + "/OLVA", f.root, "/", data_homes[e], a + "/OLVA/out", a + "/OLVA/upup"};
  }

  const auto& grants = context.grants;
  for (const auto& [key, entries] : grants.allowed) {
    if (!key.starts_with("plugin:fs|")) continue;
    auto kept = velmo::resolveGrant(grants, key, "main", "main", true);
    if (kept) f.scopes.push_back(velmo::scopes_for(grants, key, *kept));
  }
  if (f.scopes.empty()) abort();
  fixture = &f;
  atexit(remove_fixture);
}

[[noreturn]] void fail(const char* what, const std::string& path, const std::string& detail) {
  std::fprintf(stderr, "%s\n  path: ", what);
  for (unsigned char c : path) std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n  %s\n", detail.c_str());
  remove_fixture();  // libFuzzer's crash exit skips atexit
  abort();
}

// Where the kernel takes a path: its longest prefix that exists (a link counts, dangling or not),
// fully resolved, with the rest appended. Empty when that prefix cannot be resolved.
std::string kernel_target(const std::string& path) {
  fs::path existing = "/";
  std::string rest;
  std::error_code ec;
  for (const auto& part : fs::path(path).relative_path()) {
    if (part.empty()) continue;
    if (rest.empty() && fs::exists(fs::symlink_status(existing / part, ec)))
      existing /= part;
    else
      rest += "/" + part.string();
  }
  const fs::path resolved = fs::canonical(existing, ec);
  if (ec) return {};
  return resolved == "/" && !rest.empty() ? rest : resolved.string() + rest;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  build_fixture();
  return 0;
}

// The first byte picks the environment, the prefix and the command; the rest is appended to the prefix.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Fixture& f = *fixture;
  const int e = (data[0] >> 3) & 1;
  const auto& scopes = f.scopes[(data[0] >> 4) % f.scopes.size()];
  const std::string path =
      f.apps[e][data[0] & 7] + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);

  const velmo::ScopeResult result = velmo::check_scoped_path(path, scopes, kIdentifier, f.envs[e]);
  if (!result.path) {
    if (result.error != "forbidden path: " + path)
      fail("refusal does not name the path as given", path, result.error);
    return 0;
  }
  const std::string& allowed = *result.path;
  if (!result.error.empty()) fail("allowed with an error", path, result.error);
  if (allowed.empty() || allowed.front() != '/' || fs::path(allowed).lexically_normal().string() != allowed)
    fail("allowed path is not absolute and normal", path, allowed);
  const std::string target = kernel_target(allowed);
  if (!target.starts_with(f.app_real + "/"))
    fail("allowed path leads out of the folder", path, allowed + " -> " + target);
  if (target != allowed)
    fail("allowed path is not where the kernel takes it", path, allowed + " -> " + target);
  const velmo::ScopeResult again = velmo::check_scoped_path(allowed, scopes, kIdentifier, f.envs[e]);
  if (again.path != allowed) fail("the path to use is not itself allowed as it is", path, allowed);
  return 0;
}
