// The page lookup behind the olva:// scheme, against the real asset table: every request URL is
// answered with a file of the table, decompressed whole, whatever its path, query or encoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <olva/generated_context.hpp>

#include "velmo/page_files.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& url, const std::string& detail) {
  std::fprintf(stderr, "%s\n  url: ", what);
  for (unsigned char c : url) std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n  %s\n", detail.c_str());
  abort();
}

// "/assets/a.js" as "/%61%73..." : the leading "/" stays, or the URL would name another host.
std::string percent_encoded(const std::string& key) {
  std::string out = "/";
  for (std::size_t i = 1; i < key.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(key[i]));
    out += hex;
  }
  return out;
}

}  // namespace

// The first byte picks how the URL starts (as it is, at our origin, at a table key, at that key
// percent-encoded) and which key; the rest follows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velmo::Context context = olva::create_generated_context();
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const auto& [key, asset] : context.assets.files) out.push_back(key);
    return out;
  }();
  const auto& files = context.assets.files;
  if (size == 0 || keys.empty()) return 0;

  const int mode = data[0] & 3;
  const std::string& key = keys[(data[0] >> 2) % keys.size()];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string starts[] = {"", std::string(velmo::kOrigin), std::string(velmo::kOrigin) + key,
                                std::string(velmo::kOrigin) + percent_encoded(key)};
  const std::string url = starts[mode] + rest;

  const velmo::PageFile answer = velmo::lookupPageFile(context.assets, url);
  const auto it = files.find(answer.key);
  if (it == files.end()) fail("answered with no file of the table", url, answer.key);
  if (answer.body.size() != it->second.plain_size)
    fail("body is not the whole file", url,
         answer.key + ": " + std::to_string(answer.body.size()) + " of " +
             std::to_string(it->second.plain_size));
  if (answer.mime.empty()) fail("no content type", url, answer.key);
  if (mode >= 2 && rest.empty() && answer.key != key) fail("a table key finds another file", url, answer.key);

  const velmo::PageFile with_query = velmo::lookupPageFile(context.assets, url + "?v=1#top");
  if (with_query.key != answer.key || with_query.mime != answer.mime)
    fail("a query changes the answer", url, answer.key + " vs " + with_query.key);
  return 0;
}
