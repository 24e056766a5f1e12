// olva-context-gen: turns config/, the icons and the built page into the C++ source of the built-in
// context, so that the program reads no file at start.
//
//   olva-context-gen --config <config dir> --dist <dist dir> --out <file.cpp> [--snapshot <file.json>]
//
// The snapshot records the build manifest and every embedded file's sizes, for tests that compare
// what the program serves with what the page build produced.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "config_files.hpp"
#include "emit_context.hpp"
#include "manifests.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Written beside and renamed, so an interrupted run leaves no half file for the build to compile.
void write_file(const fs::path& path, const std::string& text) {
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, path);
}

ordered_json snapshot(const olva::gen::PageTable& page) {
  ordered_json files = ordered_json::object();
  for (const auto& f : page.files)
    files[f.key] = {{"plainSize", f.plain_size}, {"storedSize", f.brotli.size()}};
  ordered_json hashes = ordered_json::array();
  for (const auto& h : page.script_hashes) hashes.push_back(h.source);
  return {{"buildManifest", page.build_manifest}, {"files", files}, {"scriptHashes", hashes}};
}

int run(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--config", "--dist", "--out"})
    if (!args.contains(required)) {
      std::cerr << "usage: olva-context-gen --config <dir> --dist <dir> --out <file.cpp> [--snapshot "
                   "<file.json>]\n";
      return 2;
    }
  const fs::path config = args["--config"];

  olva::gen::ContextInputs in;
  in.app = olva::gen::read_app_config(olva::gen::read_json(config / "app.json"));
  in.grants = olva::gen::read_grants(olva::gen::read_json(config / "grants.json"));
  in.grants.manifests = olva::gen::expand_manifests(olva::gen::read_json(config / "manifests.json"));
  in.page = olva::gen::read_page_table(args["--dist"]);
  in.window_icon = olva::gen::read_png_rgba(config.parent_path() / in.app.default_window_icon);

  std::ostringstream source;
  olva::gen::emit_context(source, in);
  write_file(args["--out"], source.str());
  if (args.contains("--snapshot")) write_file(args["--snapshot"], snapshot(in.page).dump(2) + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "olva-context-gen: " << e.what() << "\n";
    return 1;
  }
}
