// The default window icon: a PNG read into straight (not premultiplied) RGBA rows, top row first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace olva::gen {

struct RgbaImage {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
};

RgbaImage read_png_rgba(const std::filesystem::path& png);

}  // namespace olva::gen
