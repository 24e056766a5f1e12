#include "velmo/page_files.hpp"

#include <brotli/decode.h>

#include "content_type.hpp"
#include "url_text.hpp"

namespace velmo {

namespace {

std::string decompress(const Asset& asset) {
  std::string plain(asset.plain_size, '\0');
  std::size_t size = plain.size();
  if (BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &size,
                              reinterpret_cast<std::uint8_t*>(plain.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return {};
  plain.resize(size);
  return plain;
}

// The request's path within our origin; a URL of any other origin counts as the empty path.
std::string_view path_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (!url.starts_with(kOrigin)) return {};
  url.remove_prefix(kOrigin.size());
  // "olva://localhost.example/..." is another host, not a path of ours.
  if (!url.empty() && url.front() != '/') return {};
  return url;
}

}  // namespace

PageFile lookupPageFile(const AssetTable& table, std::string_view request_url) {
  std::string_view raw = path_of(request_url);
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = detail::percent_decode(raw);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  auto keyed = [](std::string p) { return p.starts_with('/') ? p : "/" + p; };
  const std::string candidates[] = {keyed(path), keyed(path + ".html"), keyed(path + "/index.html"),
                                    "/index.html"};
  for (const auto& key : candidates) {
    auto it = table.files.find(key);
    if (it == table.files.end()) continue;
    PageFile file;
    file.key = key;
    file.body = decompress(it->second);
    file.mime = detail::content_type_for(key, file.body);
    return file;
  }
  return {};
}

}  // namespace velmo
