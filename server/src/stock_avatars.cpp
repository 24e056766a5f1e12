#include "stock_avatars.h"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>

namespace olva {
namespace {

constexpr int kSize = 96;

struct Rgb {
  double r, g, b;
};

using Drawing = std::function<void(cairo_t*)>;

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string draw(Rgb background, Rgb ink, const Drawing& figure) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), background.r, background.g, background.b);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), ink.r, ink.g, ink.b);
  figure(cr.get());
  cairo_surface_flush(surface.get());
  std::string png;
  cairo_surface_write_to_png_stream(surface.get(), append_png, &png);
  return png;
}

void circle(cairo_t* cr, double x, double y, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
}

void star(cairo_t* cr, double points, double outer, double inner) {
  for (int i = 0; i < 2 * points; ++i) {
    double angle = -M_PI / 2 + i * M_PI / points;
    double radius = i % 2 ? inner : outer;
    cairo_line_to(cr, kSize / 2.0 + radius * std::cos(angle), kSize / 2.0 + radius * std::sin(angle));
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

}  // namespace

StockAvatars::StockAvatars() {
  const Rgb white{1, 1, 1};
  stock_.push_back({"sun", "Sun", draw({0.98, 0.62, 0.11}, {1, 0.93, 0.45}, [](cairo_t* cr) {
                      star(cr, 12, 40, 28);
                    })});
  stock_.push_back({"moon", "Moon", draw({0.13, 0.17, 0.38}, {0.95, 0.93, 0.78}, [](cairo_t* cr) {
                      circle(cr, 48, 48, 30);
                      cairo_fill(cr);
                      cairo_set_source_rgb(cr, 0.13, 0.17, 0.38);
                      circle(cr, 62, 38, 26);
                      cairo_fill(cr);
                    })});
  stock_.push_back({"leaf", "Leaf", draw({0.20, 0.55, 0.32}, {0.72, 0.90, 0.55}, [](cairo_t* cr) {
                      cairo_move_to(cr, 20, 76);
                      cairo_curve_to(cr, 20, 30, 50, 18, 78, 18);
                      cairo_curve_to(cr, 78, 50, 62, 76, 20, 76);
                      cairo_fill(cr);
                    })});
  stock_.push_back({"wave", "Wave", draw({0.10, 0.45, 0.75}, white, [](cairo_t* cr) {
                      cairo_set_line_width(cr, 9);
                      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                      for (double y : {34.0, 52.0, 70.0}) {
                        cairo_move_to(cr, 14, y);
                        cairo_curve_to(cr, 30, y - 14, 40, y + 14, 56, y);
                        cairo_curve_to(cr, 66, y - 10, 74, y - 10, 82, y);
                        cairo_stroke(cr);
                      }
                    })});
  stock_.push_back({"star", "Star", draw({0.48, 0.24, 0.62}, {1, 0.84, 0.30}, [](cairo_t* cr) {
                      star(cr, 5, 40, 17);
                    })});
  stock_.push_back({"heart", "Heart", draw({0.98, 0.80, 0.85}, {0.85, 0.16, 0.32}, [](cairo_t* cr) {
                      cairo_move_to(cr, 48, 80);
                      cairo_curve_to(cr, 6, 52, 16, 14, 48, 34);
                      cairo_curve_to(cr, 80, 14, 90, 52, 48, 80);
                      cairo_fill(cr);
                    })});
  placeholder_ = draw({0.80, 0.82, 0.85}, {0.55, 0.58, 0.63}, [](cairo_t* cr) {
    circle(cr, 48, 36, 17);
    cairo_fill(cr);
    cairo_move_to(cr, 14, 96);
    cairo_curve_to(cr, 14, 62, 82, 62, 82, 96);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
}

const StockAvatar* StockAvatars::find(const std::string& id) const {
  for (const StockAvatar& avatar : stock_)
    if (avatar.id == id) return &avatar;
  return nullptr;
}

}  // namespace olva
