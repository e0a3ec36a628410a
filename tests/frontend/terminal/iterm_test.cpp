#include "frontend/terminal/iterm.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace frontend {
namespace {

// The PNG read back by libpng as RGB, 3 bytes a pixel.
std::vector<uint8_t> DecodePng(const std::string& png, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = int(image.width), height = int(image.height);
  return rgb;
}

// An iTerm2 picture: the page at its own size, each pixel in its palette
// colour exactly, scaled by the terminal into the area's cells; a page with
// rows that video memory does not hold goes the old way (nothing here).
TEST(Iterm, PicturesAreThePageAsAPalettePng) {
  struct Case {
    int width, height;
    uint8_t mask;
  } cases[] = {{320, 200, 0xFF}, {640, 480, 0x0F}, {3, 1, 0x01}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(size_t(c.width) * c.height);
    uint32_t seed = uint32_t(c.width);
    for (auto& p : pixels) p = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    PageImage page{pixels.data(), c.width, c.height, c.height, c.mask, {}};
    for (size_t i = 0; i < 256; ++i) page.palette[i] = (seed = seed * 1664525u + 1013904223u) >> 8;
    const PictureArea area{4, 1, 60, 30};
    const PictureBytes picture = ItermPicture(page, area);
    const std::string head = "\x1b[2;5H\x1b]1337;File=inline=1;size=";
    ASSERT_EQ(picture.bytes.substr(0, head.size()), head);
    EXPECT_NE(picture.bytes.find(";width=60;height=30;preserveAspectRatio=0:"), std::string::npos);
    ASSERT_EQ(picture.bytes.back(), '\a');
    EXPECT_EQ(picture.end, "\a");
    const size_t colon = picture.bytes.find(':');
    const std::string base64 = picture.bytes.substr(colon + 1, picture.bytes.size() - colon - 2);
    gsize size = 0;
    guchar* png = g_base64_decode(base64.c_str(), &size);
    const std::string file(reinterpret_cast<const char*>(png), size);
    g_free(png);
    EXPECT_NE(picture.bytes.find("size=" + std::to_string(size) + ";"), std::string::npos);
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = DecodePng(file, w, h);
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t want = page.palette[pixels[i] & c.mask] & 0xFFFFFF;
      const uint32_t got = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
      wrong += got != want;
    }
    EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
  }
  std::vector<uint8_t> pixels(16, 1);
  PageImage shortPage{pixels.data(), 4, 4, 3, 0xFF, {}};
  EXPECT_TRUE(ItermPicture(shortPage, {0, 0, 4, 2}).bytes.empty());
}

}  // namespace
}  // namespace frontend
