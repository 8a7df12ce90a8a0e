// The placeholder page as the local origin will serve it, and the default window icon.
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "context_fixture.hpp"

namespace {

std::optional<std::string> brotli_decompress(const std::vector<std::uint8_t>& stored) {
  std::string plain(64 * 1024, '\0');
  std::size_t size = plain.size();
  auto* out = reinterpret_cast<std::uint8_t*>(plain.data());
  if (BrotliDecoderDecompress(stored.size(), stored.data(), &size, out) != BROTLI_DECODER_RESULT_SUCCESS)
    return std::nullopt;
  plain.resize(size);
  return plain;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AssetTable, HoldsOnlyThePlaceholderPageBrotliCompressed) {
  ws::AssetTable table = config::embedded_asset_table();
  ASSERT_EQ(table.size(), 1u);
  auto page = table.find("/index.html");
  ASSERT_NE(page, table.end());
  auto plain = brotli_decompress(page->second);
  ASSERT_TRUE(plain.has_value()) << "stored bytes are not a brotli stream";
  EXPECT_LT(page->second.size(), plain->size());

  EXPECT_EQ(plain->size(), 472u);
  EXPECT_EQ(plain->back(), '\n');
  EXPECT_EQ(std::count(plain->begin(), plain->end(), '\n'), 10);
  std::vector<std::string> lines = lines_of(*plain);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "<!doctype html>");
  EXPECT_EQ(lines[1], "<!--");
  EXPECT_EQ(lines[8], "-->");
  EXPECT_EQ(lines[9], "<html><body></body></html>");
  for (int i = 2; i < 8; ++i) {
    EXPECT_FALSE(lines[i].empty()) << "comment line " << i;
    EXPECT_EQ(lines[i].find("-->"), std::string::npos) << "comment closed early on line " << i;
  }
  EXPECT_NE(plain->find("placeholder"), std::string::npos);
}

TEST(AssetTable, TheContextCarriesTheCompiledInTable) {
  EXPECT_EQ(built_context().assets, config::embedded_asset_table());
}

struct Pixel {
  int r, g, b, a;
};

Pixel pixel(const ws::Icon& icon, int x, int y) {
  const std::uint8_t* p = &icon.rgba[static_cast<std::size_t>((y * icon.width + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

bool dark_red(Pixel p) { return p.r >= 90 && p.r > 3 * p.g && p.r > 3 * p.b; }

bool any_pixel(const ws::Icon& icon, bool (*test)(Pixel)) {
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x)
      if (test(pixel(icon, x, y))) return true;
  return false;
}

TEST(DefaultIcon, IsA32SquareOfStraightRgba) {
  const ws::Icon& icon = built_context().default_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
}

TEST(DefaultIcon, CurvedCornersAreTransparentAndTheTileIsOpaqueDarkRed) {
  const ws::Icon& icon = built_context().default_icon;
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Outside the curve of each corner, also a pixel in from the very corner.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {1, 1}, {30, 1}, {1, 30}, {30, 30}})
    EXPECT_LE(pixel(icon, x, y).a, 8) << x << "," << y;
  // Along the edges between the corners the tile is solid.
  for (auto [x, y] : {std::pair{2, 16}, {29, 16}, {16, 2}, {16, 29}, {3, 3}}) {
    Pixel p = pixel(icon, x, y);
    EXPECT_EQ(p.a, 255) << x << "," << y;
    EXPECT_TRUE(dark_red(p)) << x << "," << y << " is " << p.r << "," << p.g << "," << p.b;
  }
  EXPECT_EQ(pixel(icon, 16, 16).a, 255);
}

TEST(DefaultIcon, EdgePixelsKeepTheirColourUnderPartialAlpha) {
  // Premultiplied storage would darken the soft corner pixels towards black.
  const ws::Icon& icon = built_context().default_icon;
  ASSERT_EQ(icon.rgba.size(), 4096u);
  int soft = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      Pixel p = pixel(icon, x, y);
      if (p.a == 0 || p.a == 255) continue;
      ++soft;
      EXPECT_TRUE(dark_red(p)) << x << "," << y << " is " << p.r << "," << p.g << "," << p.b << "," << p.a;
    }
  }
  EXPECT_GT(soft, 8) << "the corners are not anti-aliased";
}

TEST(DefaultIcon, ShowsAPinkFrameDarkPeaksAndACyanSun) {
  const ws::Icon& icon = built_context().default_icon;
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_TRUE(any_pixel(icon, [](Pixel p) { return p.a == 255 && p.b > 200 && p.g > 180 && p.r < 60; }))
      << "no cyan sun";
  EXPECT_TRUE(any_pixel(icon, [](Pixel p) { return p.a == 255 && p.r > 230 && p.g > 180 && p.b > 190; }))
      << "no light pink frame";
  EXPECT_TRUE(any_pixel(icon, [](Pixel p) { return p.a == 255 && p.r < 100 && p.g < 40 && p.b < 40; }))
      << "no dark peaks";
}

}  // namespace
