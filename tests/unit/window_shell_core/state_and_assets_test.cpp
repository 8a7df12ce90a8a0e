// Managed state by type, the asset decoder and content types, and the icon: no display needed.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "internal.hpp"
#include "test_support.hpp"

namespace {

TEST(ManagedState, FirstValueOfATypeWins) {
  // The handle wraps a bare AppState without an AppBuilder, which is why no display is involved.
  ws::AppHandle app(std::make_shared<ws::AppState>());
  struct Slot {
    int value;
  };
  EXPECT_EQ(app.state<Slot>(), nullptr);
  EXPECT_TRUE(app.manage(Slot{1}));
  // A refused value must leave the stored one alone, so pointers already handed out by state()
  // keep their meaning.
  EXPECT_FALSE(app.manage(Slot{2}));
  ASSERT_NE(app.state<Slot>(), nullptr);
  EXPECT_EQ(app.state<Slot>()->value, 1);
  // Another type is another slot; a copy of the handle sees the same state.
  EXPECT_TRUE(app.manage(std::string("text")));
  ws::AppHandle copy = app;
  ASSERT_NE(copy.state<std::string>(), nullptr);
  EXPECT_EQ(*copy.state<std::string>(), "text");
  // Equal pointers, not just equal values: both handles reach one object.
  EXPECT_EQ(copy.state<Slot>(), app.state<Slot>());
  EXPECT_EQ(app.state<int>(), nullptr);
}

TEST(AssetDecoder, DecompressesAndRefusesBrokenData) {
  std::string page = "<!doctype html>\n<title>x</title>\n";
  page += std::string(100000, 'a');  // larger than one output chunk
  const auto packed = wstest::brotli(page);
  EXPECT_EQ(ws::decompress_asset(packed), page);
  // An empty text still packs to a valid stream, so the result is a success holding "" and not a
  // failure.
  EXPECT_EQ(ws::decompress_asset(wstest::brotli("")), "");

  auto truncated = packed;
  // Half of the stream lacks its end, so the decoder must not pass off the part it could unpack as
  // the whole asset.
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(ws::decompress_asset(truncated).has_value());
  auto trailing = packed;
  // The stream before this byte is complete. Leftover input after the end must be refused too.
  trailing.push_back(0x42);
  EXPECT_FALSE(ws::decompress_asset(trailing).has_value());
  // Plain markup that was never compressed must give an error and not be handed through.
  const std::vector<std::uint8_t> garbage = {'<', 'h', 't', 'm', 'l', '>'};
  EXPECT_FALSE(ws::decompress_asset(garbage).has_value());
}

// Letter case does not matter, and only the last extension of the last path segment counts:
// "/archive.tar.unknown" is judged by "unknown", and the dot in "/dir.d/file" belongs to a folder.
// Whatever is not known becomes application/octet-stream.
TEST(AssetDecoder, ContentTypeByExtensionTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/A/B.HTML", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/data.json", "application/json"},
      {"/logo.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/module.wasm", "application/wasm"},
      {"/font.woff2", "font/woff2"},
      {"/archive.tar.unknown", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(ws::content_type_for(path), type) << path;
}

TEST(Icon, StraightRgbaBecomesAPixbufAndBadSizesAreRefused) {
  // Two pixels of four bytes each, so 2 * 1 * 4 = 8 bytes. The first is half transparent:
  // multiplied by its alpha of 128, its red would drop from 255 to 128 and the comparison below
  // would fail.
  ws::Icon icon{2, 1, {255, 0, 0, 128, 0, 255, 0, 255}};
  auto pixbuf = ws::icon_pixbuf(icon);
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 2);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 1);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 8), icon.rgba);  // not premultiplied

  // A 2 by 2 icon needs 16 bytes and gets 8.
  EXPECT_FALSE(ws::icon_pixbuf(ws::Icon{2, 2, icon.rgba}));
  EXPECT_FALSE(ws::icon_pixbuf(ws::Icon{0, 0, {}}));
  // The product -2 * -1 * 4 is again 8 and matches the data, so a check of the byte count alone
  // would let this through; the signs have to be checked as well.
  EXPECT_FALSE(ws::icon_pixbuf(ws::Icon{-2, -1, icon.rgba}));
}

}  // namespace
