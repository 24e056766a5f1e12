// The built page as the generator embeds it: every file under dist/ (but .vite/), Brotli-compressed,
// and the CSP hashes of its scripts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <velmo/context.hpp>

namespace olva::gen {

struct PageFile {
  std::string key;  // "/" + path relative to dist/
  std::vector<std::uint8_t> brotli;
  std::size_t plain_size = 0;
};

struct PageTable {
  std::vector<PageFile> files;  // sorted by key
  std::vector<velmo::CspHash> script_hashes;
  nlohmann::ordered_json build_manifest;  // dist/.vite/manifest.json
};

PageTable read_page_table(const std::filesystem::path& dist);

// "'sha256-<base64>'", the hash-source form of a content-security policy.
std::string csp_sha256(const std::string& bytes);

// Script keys in hash order: the entry script, then what it loads (statically, then lazily),
// then any other script of the table.
std::vector<std::string> script_order(const nlohmann::ordered_json& build_manifest,
                                      const std::vector<std::string>& script_keys);

}  // namespace olva::gen
