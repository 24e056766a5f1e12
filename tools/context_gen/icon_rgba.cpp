#include "icon_rgba.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace olva::gen {

RgbaImage read_png_rgba(const std::filesystem::path& png) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) loaded = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!loaded) throw std::runtime_error("icon " + png.string() + ": " + error->message);
  // Opaque images come without an alpha channel; add one so the layout is always RGBA.
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  RgbaImage image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  image.rgba.resize(row * image.height);
  for (int y = 0; y < image.height; ++y) std::memcpy(image.rgba.data() + row * y, pixels + stride * y, row);
  return image;
}

}  // namespace olva::gen
