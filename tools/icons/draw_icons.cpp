// olva-draw-icons <icons dir>: draws the application icon at every size the bundle lists and writes
// 32x32.png, 128x128.png, 128x128@2x.png, icon.icns and icon.ico. Run by hand (target `icons`);
// its outputs are committed, and 32x32.png becomes the compiled-in default window icon.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Cairo = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kTop{0xE5 / 255.0, 0x77 / 255.0, 0xB0 / 255.0};     // pink
constexpr Rgb kBottom{0x7F / 255.0, 0x73 / 255.0, 0xF1 / 255.0};  // violet-blue
constexpr Rgb kNavy{0x1C / 255.0, 0x22 / 255.0, 0x4B / 255.0};

void rounded_square(cairo_t* cr, double x, double y, double size, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + size - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + size - radius, y + size - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + size - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The bubble's outline in unit coordinates, one closed path with the tail cut into its lower edge.
void bubble(cairo_t* cr) {
  const double left = 0.17, right = 0.83, top = 0.21, bottom = 0.67, r = 0.17;
  cairo_new_sub_path(cr);
  cairo_arc(cr, right - r, top + r, r, -M_PI / 2, 0);
  cairo_arc(cr, right - r, bottom - r, r, 0, M_PI / 2);
  cairo_line_to(cr, 0.45, bottom);
  cairo_line_to(cr, 0.21, 0.85);  // tail tip, lower left
  cairo_line_to(cr, 0.31, bottom - 0.01);
  cairo_arc(cr, left + r, bottom - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, left + r, top + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

Surface draw(int size) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
  Cairo cr(cairo_create(surface.get()), cairo_destroy);
  const double s = size;

  auto* gradient = cairo_pattern_create_linear(0, 0, 0, s);
  cairo_pattern_add_color_stop_rgb(gradient, 0, kTop.r, kTop.g, kTop.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, kBottom.r, kBottom.g, kBottom.b);
  rounded_square(cr.get(), 0, 0, s, s * 0.22);
  cairo_set_source(cr.get(), gradient);
  cairo_fill(cr.get());
  cairo_pattern_destroy(gradient);

  cairo_save(cr.get());
  cairo_scale(cr.get(), s, s);
  bubble(cr.get());
  cairo_restore(cr.get());
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_fill_preserve(cr.get());
  cairo_set_source_rgb(cr.get(), kNavy.r, kNavy.g, kNavy.b);
  cairo_set_line_width(cr.get(), std::max(1.25, s * 0.05));
  cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr.get());

  for (double x : {0.57, 0.70}) {
    cairo_arc(cr.get(), x * s, 0.44 * s, std::max(1.2, s * 0.05), 0, 2 * M_PI);
    cairo_fill(cr.get());
  }
  cairo_surface_flush(surface.get());
  return surface;
}

Bytes png(int size) {
  Bytes out;
  auto surface = draw(size);
  cairo_surface_write_to_png_stream(
      surface.get(),
      +[](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<Bytes*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

void put_be32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put_le16(Bytes& b, std::uint16_t v) {
  b.push_back(v & 0xff);
  b.push_back(v >> 8);
}
void put_le32(Bytes& b, std::uint32_t v) {
  put_le16(b, v & 0xffff);
  put_le16(b, v >> 16);
}

// Apple icon image: "icns", total length, then typed chunks holding PNG data.
Bytes icns() {
  const std::pair<const char*, int> chunks[] = {{"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic13", 256}};
  Bytes body;
  for (const auto& [type, size] : chunks) {
    Bytes image = png(size);
    body.insert(body.end(), type, type + 4);
    put_be32(body, static_cast<std::uint32_t>(image.size() + 8));
    body.insert(body.end(), image.begin(), image.end());
  }
  Bytes out{'i', 'c', 'n', 's'};
  put_be32(out, static_cast<std::uint32_t>(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Windows icon: ICONDIR, one ICONDIRENTRY per size, PNG-compressed images after them.
Bytes ico() {
  const int sizes[] = {16, 24, 32, 48, 64, 256};
  std::vector<Bytes> images;
  for (int size : sizes) images.push_back(png(size));
  Bytes out;
  put_le16(out, 0);
  put_le16(out, 1);
  put_le16(out, static_cast<std::uint16_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto dim = static_cast<std::uint8_t>(sizes[i] == 256 ? 0 : sizes[i]);
    out.insert(out.end(), {dim, dim, 0, 0});
    put_le16(out, 1);   // colour planes
    put_le16(out, 32);  // bits per pixel
    put_le32(out, static_cast<std::uint32_t>(images[i].size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

bool write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::cerr << "olva-draw-icons: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: olva-draw-icons <icons dir>\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const bool ok = write(dir / "32x32.png", png(32)) && write(dir / "128x128.png", png(128)) &&
                  write(dir / "128x128@2x.png", png(256)) && write(dir / "icon.icns", icns()) &&
                  write(dir / "icon.ico", ico());
  return ok ? 0 : 1;
}
