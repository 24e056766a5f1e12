#include "page_table.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

namespace olva::gen {
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> brotli_compress(const std::string& plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

bool is_script(const std::string& key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

}  // namespace

std::string csp_sha256(const std::string& bytes) {
  g_autoptr(GChecksum) sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_autofree gchar* b64 = g_base64_encode(digest, length);
  return std::string("'sha256-") + b64 + "'";
}

std::vector<std::string> script_order(const nlohmann::ordered_json& build_manifest,
                                      const std::vector<std::string>& script_keys) {
  std::vector<std::string> order;
  auto add = [&](const std::string& key) {
    if (std::find(script_keys.begin(), script_keys.end(), key) != script_keys.end() &&
        std::find(order.begin(), order.end(), key) == order.end())
      order.push_back(key);
  };
  // Breadth first from the entries, in the build's order: first what loads at start, then what
  // loads on demand.
  auto walk = [&](bool lazy) {
    std::deque<std::string> pending;
    std::set<std::string> seen;
    for (auto& [chunk, info] : build_manifest.items())
      if (info.value("isEntry", false)) pending.push_back(chunk);
    while (!pending.empty()) {
      const std::string chunk = pending.front();
      pending.pop_front();
      if (!seen.insert(chunk).second || !build_manifest.contains(chunk)) continue;
      const auto& info = build_manifest.at(chunk);
      if (info.contains("file")) add("/" + info.at("file").get<std::string>());
      for (const char* edge : {"imports", "dynamicImports"}) {
        if (!lazy && std::string_view(edge) == "dynamicImports") continue;
        if (info.contains(edge))
          for (const auto& next : info.at(edge)) pending.push_back(next.get<std::string>());
      }
    }
  };
  walk(false);
  walk(true);
  std::vector<std::string> rest;
  for (const auto& key : script_keys)
    if (std::find(order.begin(), order.end(), key) == order.end()) rest.push_back(key);
  std::sort(rest.begin(), rest.end());
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

PageTable read_page_table(const fs::path& dist) {
  PageTable table;
  const fs::path manifest_path = dist / ".vite" / "manifest.json";
  table.build_manifest = nlohmann::ordered_json::parse(read_file(manifest_path));

  std::vector<std::string> script_keys;
  std::map<std::string, std::string> plain_scripts;
  for (auto it = fs::recursive_directory_iterator(dist); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), dist);
    if (it->is_directory()) {
      if (relative == ".vite") it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string plain = read_file(it->path());
    PageFile file;
    file.key = "/" + relative.generic_string();
    file.plain_size = plain.size();
    file.brotli = brotli_compress(plain);
    if (is_script(file.key)) {
      script_keys.push_back(file.key);
      plain_scripts.emplace(file.key, std::move(plain));
    }
    table.files.push_back(std::move(file));
  }
  std::sort(table.files.begin(), table.files.end(), [](auto& a, auto& b) { return a.key < b.key; });
  if (std::none_of(table.files.begin(), table.files.end(), [](auto& f) { return f.key == "/index.html"; }))
    throw std::runtime_error("the page has no index.html: " + dist.string());

  for (const auto& key : script_order(table.build_manifest, script_keys))
    table.script_hashes.push_back({"script", csp_sha256(plain_scripts.at(key))});
  return table;
}

}  // namespace olva::gen
