#include "velmo/page_files.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

#include "built_page.hpp"
#include "content_type.hpp"

namespace velmo {
namespace {

using testing::built_context;
using testing::built_key;
using testing::main_script_key;
using testing::page_snapshot;

std::string url(const std::string& path) { return std::string(kOrigin) + path; }

TEST(LookupPageFile, EveryWindowRouteAnswersWithThePageDocument) {
  std::vector<std::string> routes = {
      "",
      "/group%2Dchat?session=abc",
      "/start%2dgroup%2Dchat/",
      "/chat%FF%FE",  // not UTF-8 once decoded: still looked up, still answered
      "/no/such/file.js",
  };
  for (const char* route : {"/", "/index.html", "/chat", "/chat/", "/group-chat", "/start-group-chat"})
    for (const char* tail : {"", "?buddy=7&name=Ann", "#top", "?session=abc#x", "?"})
      routes.push_back(std::string(route) + tail);
  const auto document_size = page_snapshot()["files"]["/index.html"]["plainSize"].get<std::size_t>();
  for (const auto& route : routes) {
    SCOPED_TRACE(route);
    PageFile file = lookupPageFile(built_context().assets, url(route));
    EXPECT_EQ(file.key, "/index.html");
    EXPECT_EQ(file.mime, "text/html");
    EXPECT_EQ(file.body.size(), document_size);
    EXPECT_TRUE(file.body.starts_with("<!doctype html>"));
  }
}

TEST(LookupPageFile, AnotherOriginGetsThePageDocumentOnly) {
  const std::string script = main_script_key();
  for (const std::string other : {"https://example.com" + script, "olva://localhost.example.com" + script,
                                  "olva://other" + script, script}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(lookupPageFile(built_context().assets, other).key, "/index.html");
  }
}

TEST(LookupPageFile, ServesScriptsAndSoundsWhole) {
  const auto& files = page_snapshot().at("files");
  const struct {
    std::string key, mime;
  } cases[] = {
      {main_script_key(), "text/javascript"},
      {built_key("assets/new_msg.wav"), "audio/x-wav"},
      {built_key("assets/hello.wav"), "audio/x-wav"},
      {built_key("assets/olva-logo-1.svg"), "image/svg+xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    for (const std::string& suffix : {std::string(), std::string("?v=2"), std::string("#t")}) {
      PageFile file = lookupPageFile(built_context().assets, url(c.key + suffix));
      EXPECT_EQ(file.key, c.key);
      EXPECT_EQ(file.mime, c.mime);
      EXPECT_EQ(file.body.size(), files.at(c.key).at("plainSize").get<std::size_t>());
    }
  }
  // The hyphen of a hashed name written as %2D finds the same file.
  std::string encoded = built_key("assets/new_msg.wav");
  encoded.replace(encoded.rfind('-'), 1, "%2D");
  EXPECT_EQ(lookupPageFile(built_context().assets, url(encoded)).key, built_key("assets/new_msg.wav"));
}

TEST(LookupPageFile, TheTableCarriesNoPolicy) {
  EXPECT_FALSE(built_context().config.security.csp.has_value());
  EXPECT_TRUE(built_context().assets.html_hashes.empty());
}

// A small table shows what the built page cannot: decoding to U+FFFD, the key order and types.
class SmallTable : public ::testing::Test {
 protected:
  void add(const std::string& key, const std::string& plain) {
    auto& stored = blobs_.emplace_back(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = stored.size();
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                      stored.data()));
    table_.files.emplace(key, Asset{std::span<const std::uint8_t>(stored.data(), size), plain.size()});
  }
  std::string key_for(const std::string& path) { return lookupPageFile(table_, url(path)).key; }

  std::deque<std::vector<std::uint8_t>> blobs_;
  AssetTable table_;
};

TEST_F(SmallTable, TriesPathThenHtmlThenIndexThenDocument) {
  add("/index.html", "<p>root</p>");
  add("/about.html", "<p>about</p>");
  add("/docs/index.html", "<p>docs</p>");
  add("/docs", "plain docs");
  add("/caf\xEF\xBF\xBD", "replaced");
  add("/\xEF\xBF\xBD\xEF\xBF\xBD", "two");
  const std::pair<std::string, std::string> cases[] = {
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/docs", "/docs"},  // the path itself wins over its index
      {"/docs/index", "/docs/index.html"},
      {"/caf%FF", "/caf\xEF\xBF\xBD"},
      {"/caf%e9", "/caf\xEF\xBF\xBD"},              // Latin-1 é is not UTF-8
      {"/caf%C3%A9", "/index.html"},                // real UTF-8 é decodes to itself
      {"/%E2%82%FF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},  // a cut sequence is one U+FFFD, the stray byte another
      {"/%zz", "/index.html"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(key_for(path), key) << path;
}

TEST(ContentType, SignatureBeforeExtensionExceptForSvg) {
  const std::string wave = std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const struct {
    std::string key, content, mime;
  } cases[] = {
      {"/a.wav", wave, "audio/x-wav"},
      {"/sound", wave, "audio/x-wav"},
      {"/a.js", png, "image/png"},
      {"/a.svg", png, "image/svg+xml"},
      {"/a.svg", "<svg/>", "image/svg+xml"},
      {"/a.js", "export {}", "text/javascript"},
      {"/a.mjs", "export {}", "text/javascript"},
      {"/a.css", "body{}", "text/css"},
      {"/a.json", "{}", "application/json"},
      {"/a.txt", "hi", "text/plain"},
      {"/a.html", "<p>", "text/html"},
      {"/a.bin", "plain words", "text/html"},
      {"/noext", "", "text/html"},
      {"/a.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"/a", std::string("RIFF\0\0\0\0", 8), "text/html"},  // RIFF of no known form
  };
  for (const auto& c : cases) EXPECT_EQ(detail::content_type_for(c.key, c.content), c.mime) << c.key;
}

}  // namespace
}  // namespace velmo
