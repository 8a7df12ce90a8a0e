// The default window icon, drawn from a few shapes: a dark-red rounded square carrying a pink
// picture glyph with two dark peaks and a cyan sun.
#include <algorithm>
#include <cmath>

#include "context_parts.hpp"

namespace config {

namespace {

constexpr int k_size = 32;
constexpr int k_samples = 4;  // per axis: 16 samples a pixel smooth the curved edges

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba k_transparent{};
constexpr Rgba k_tile{128, 20, 34, 255};
constexpr Rgba k_frame{255, 204, 216, 255};
constexpr Rgba k_peak{88, 12, 26, 255};
constexpr Rgba k_sun{0, 214, 232, 255};

bool in_rounded_rect(double x, double y, double x0, double y0, double x1, double y1, double radius) {
  double cx = std::clamp(x, x0 + radius, x1 - radius);
  double cy = std::clamp(y, y0 + radius, y1 - radius);
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  return std::hypot(x - cx, y - cy) <= radius;
}

// A peak with its apex at (ax, ay) and a base of half-width `half` on the line y = base.
bool in_peak(double x, double y, double ax, double ay, double half, double base) {
  if (y < ay || y > base) return false;
  return std::abs(x - ax) <= (y - ay) * half / (base - ay);
}

// Topmost shape wins; the glyph's inner picture is clipped to leave a pink border.
Rgba colour_at(double x, double y) {
  if (!in_rounded_rect(x, y, 1, 1, 31, 31, 7)) return k_transparent;
  if (!in_rounded_rect(x, y, 6, 7, 26, 25, 2)) return k_tile;
  bool in_picture = x >= 8.5 && x <= 23.5 && y >= 9.5 && y <= 22.5;
  if (in_picture && std::hypot(x - 19.5, y - 13) <= 2.6) return k_sun;
  if (in_picture && (in_peak(x, y, 13, 13.5, 7, 22.5) || in_peak(x, y, 19.5, 16.5, 6, 22.5))) return k_peak;
  return k_frame;
}

// Averages the samples with premultiplied colour, then stores straight alpha.
void shade_pixel(int px, int py, std::uint8_t* out) {
  Rgba sum;
  for (int sy = 0; sy < k_samples; ++sy) {
    for (int sx = 0; sx < k_samples; ++sx) {
      Rgba c = colour_at(px + (sx + 0.5) / k_samples, py + (sy + 0.5) / k_samples);
      sum.r += c.r * c.a;
      sum.g += c.g * c.a;
      sum.b += c.b * c.a;
      sum.a += c.a;
    }
  }
  auto straight = [&](double channel) { return sum.a > 0 ? std::lround(channel / sum.a) : 0L; };
  out[0] = static_cast<std::uint8_t>(straight(sum.r));
  out[1] = static_cast<std::uint8_t>(straight(sum.g));
  out[2] = static_cast<std::uint8_t>(straight(sum.b));
  out[3] = static_cast<std::uint8_t>(std::lround(sum.a / (k_samples * k_samples)));
}

}  // namespace

ws::Icon default_icon() {
  ws::Icon icon{k_size, k_size, std::vector<std::uint8_t>(k_size * k_size * 4)};
  for (int y = 0; y < k_size; ++y)
    for (int x = 0; x < k_size; ++x) shade_pixel(x, y, &icon.rgba[(y * k_size + x) * 4]);
  return icon;
}

}  // namespace config
