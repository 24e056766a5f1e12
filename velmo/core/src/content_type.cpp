#include "content_type.hpp"

#include <array>

namespace velmo::detail {

namespace {

struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Published magic numbers of formats a page may carry. Only unambiguous ones: a short prefix that
// ordinary text could begin with would mistype a script or a style sheet.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/x-icon"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "fLaC"sv, "audio/x-flac"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{4, "ftyp"sv, "video/mp4"sv},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"sv},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"sv},
    Signature{0, "\x1F\x8B"sv, "application/gzip"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
};

// RIFF containers name their form at offset 8.
constexpr std::array kRiffForms = {
    Signature{8, "WAVE"sv, "audio/x-wav"sv},
    Signature{8, "WEBP"sv, "image/webp"sv},
    Signature{8, "AVI "sv, "video/x-msvideo"sv},
};

bool has_at(std::string_view content, const Signature& s) {
  return content.size() >= s.offset + s.magic.size() && content.substr(s.offset, s.magic.size()) == s.magic;
}

std::string lower_extension(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace

std::string_view sniff_content_type(std::string_view content) {
  if (content.starts_with("RIFF"))
    for (const auto& form : kRiffForms)
      if (has_at(content, form)) return form.type;
  for (const auto& s : kSignatures)
    if (has_at(content, s)) return s.type;
  return {};
}

std::string content_type_for(std::string_view key, std::string_view content) {
  if (key.ends_with(".svg")) return "image/svg+xml";
  if (auto sniffed = sniff_content_type(content); !sniffed.empty()) return std::string(sniffed);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kByExtension = {{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"svg", "image/svg+xml"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"txt", "text/plain"},
  }};
  const auto ext = lower_extension(key);
  for (const auto& [e, type] : kByExtension)
    if (e == ext) return std::string(type);
  return "text/html";
}

}  // namespace velmo::detail
