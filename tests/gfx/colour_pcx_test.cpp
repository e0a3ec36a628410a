// Colour (24-bit) PCX pictures through the kit: the mode GfxPcxMode gives
// them, and GfxShowPcx's quantised colours (exact when the picture has no
// more colours than the mode, stable for a file, near to each pixel's own).
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/kit.h"
#include "gfx/palette.h"
#include "gfx/quantiser.h"
#include "support.h"

namespace {

using gfxtest::TestPc;
using machine::Rgb;

// A photo-like picture: smooth gradients of every hue with a little noise.
std::vector<uint8_t> Photo(int w, int h) {
  std::vector<uint8_t> rgb;
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245 + 12345;
      const int noise = int((seed >> 16) % 9) - 4;
      rgb.push_back(uint8_t(std::clamp(x * 255 / std::max(w - 1, 1) + noise, 0, 255)));
      rgb.push_back(uint8_t(std::clamp(y * 255 / std::max(h - 1, 1) - noise, 0, 255)));
      rgb.push_back(uint8_t(std::clamp(128 + int(100 * std::sin((x + y) / 60.0)) + noise, 0, 255)));
    }
  return rgb;
}

std::vector<uint8_t> ColourPcx(int w, int h, const std::vector<uint8_t>& rgb) {
  picenc::PcxPicture p;
  p.width = w, p.height = h;
  p.bitsPerPixel = 8, p.planes = 3;
  p.pixels = rgb;
  return picenc::EncodePcx(p);
}

struct Shown {
  int16_t mode;
  std::vector<uint8_t> page;
  int width;
  std::array<Rgb, 256> palette;
  Rgb At(int x, int y) const { return palette[page[size_t(y * width + x)]]; }
};

// The file through GfxPcxHeader, GfxPcxMode and GfxShowPcx, as the PCX display goes.
Shown Show(const std::string& adapter, const std::vector<uint8_t>& file) {
  TestPc t(adapter);
  gfx::Kit kit(*t.pc);
  kit.GfxSvgaInit(0);
  t.files.files["C:\\A.PCX"] = file;
  uint8_t header[128];
  EXPECT_EQ(kit.GfxPcxHeader("C:\\A.PCX", header), 0);
  const int16_t mode = kit.GfxPcxMode(header);
  kit.GfxSetMode(mode);
  EXPECT_EQ(kit.GfxShowPcx("C:\\A.PCX", 0), 0);
  EXPECT_EQ(t.files.openHandles, 0);
  return {mode, t.pc->video.Pixels(), t.pc->video.Graphics().width, t.pc->video.Palette()};
}

int Error(Rgb a, const uint8_t* b) {
  return std::max({std::abs(a.r - b[0]), std::abs(a.g - b[1]), std::abs(a.b - b[2])});
}

TEST(ColourPcx, NoMoreColoursThanTheModeShowExactly) {
  // 1024 x 768 in 200 colours: mode 27, each pixel its own colour as the DAC shows it.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const int i = gfxtest::PatternIndex(x, y, 200);
      rgb.insert(rgb.end(), {uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 5 + 3)});
    }
  const Shown s = Show("svga", ColourPcx(1024, 768, rgb));
  ASSERT_EQ(s.mode, 27);
  for (int y = 0; y < 768; y += 7)
    for (int x = 0; x < 1024; x += 3) {
      const uint8_t* p = &rgb[size_t(y * 1024 + x) * 3];
      ASSERT_EQ(s.At(x, y), gfx::DacColour({p[0], p[1], p[2]})) << x << "," << y;
    }
}

TEST(ColourPcx, PhotosAreQuantisedStablyToTheModesColours) {
  struct Case {
    const char* adapter;
    int w, h;
    int16_t mode;
    int showWidth, showHeight;  // of the picture on the page
    int tolerance, mean;        // per primary, over the pixels shown
  };
  const Case cases[] = {
      {"svga", 1024, 768, 27, 1024, 768, 56, 16},
      {"vga", 320, 200, 19, 320, 200, 32, 10},
      {"svga", 1600, 1200, 27, 1024, 768, 40, 12},  // larger than every mode: its top left
      {"ega", 640, 350, 16, 640, 350, 140, 56},     // 16 colours, each one of the EGA's 64
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto rgb = Photo(c.w, c.h);
    const auto file = ColourPcx(c.w, c.h, rgb);
    const Shown s = Show(c.adapter, file);
    ASSERT_EQ(s.mode, c.mode);
    long total = 0;
    for (int y = 0; y < c.showHeight; ++y)
      for (int x = 0; x < c.showWidth; ++x) {
        const int e = Error(s.At(x, y), &rgb[size_t(y * c.w + x) * 3]);
        ASSERT_LE(e, c.tolerance) << x << "," << y;
        total += e;
      }
    EXPECT_LT(total / (long(c.showWidth) * c.showHeight), c.mean);
    if (std::string(c.adapter) == "ega") {
      for (const Rgb& k : s.palette) ASSERT_EQ(k, gfx::EgaColour(k));
    }
    const Shown again = Show(c.adapter, file);
    EXPECT_EQ(again.page, s.page);
    EXPECT_EQ(again.palette, s.palette);
  }
}

TEST(Quantiser, MedianCutIsExactForFewColoursAndDeterministic) {
  gfx::ColourHistogram few;
  const Rgb colours[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int i = 0; i < 5; ++i) few.Add(colours[i], uint32_t(i + 1));
  std::vector<int16_t> boxes;
  const gfx::Palette p = few.MedianCut(8, &boxes);
  ASSERT_EQ(p.count, 5);
  for (const Rgb& c : colours) EXPECT_EQ(p.colours[size_t(boxes[size_t(gfx::ColourHistogram::Box(c))])], c);
  // Cut to fewer: each colour in the entry nearest to it among those made.
  const gfx::Palette two = few.MedianCut(2);
  EXPECT_EQ(two.count, 2);
  EXPECT_EQ(few.MedianCut(2).colours, two.colours);
  EXPECT_EQ(gfx::ColourHistogram().MedianCut(16).count, 1);
  gfx::ColourSet set(3);
  EXPECT_TRUE(set.Add(colours[1]));
  EXPECT_TRUE(set.Add(colours[2]));
  EXPECT_TRUE(set.Add(colours[1]));
  EXPECT_TRUE(set.Add(colours[3]));
  EXPECT_FALSE(set.Add(colours[4]));
  EXPECT_TRUE(set.Over());
  EXPECT_EQ(set.IndexOf(colours[3]), 2);
  EXPECT_EQ(set.IndexOf(colours[4]), -1);
}

// The sorted search finds what the plain search over every entry finds.
TEST(Quantiser, PaletteSearchFindsTheNearestEntry) {
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1664525 + 1013904223, uint8_t(seed >> 24); };
  for (int count : {1, 2, 16, 100, 256}) {
    gfx::Palette p;
    p.count = count;
    for (int i = 0; i < count; ++i) p.colours[size_t(i)] = {next(), next(), uint8_t(next() & 0xF0)};  // with equals
    if (count > 3) p.colours[3] = p.colours[1];
    const gfx::PaletteSearch search(p);
    for (int k = 0; k < 20000; ++k) {
      const Rgb c{next(), next(), next()};
      ASSERT_EQ(search(c), gfx::NearestIndex(p, c)) << count << " entries, colour " << k;
    }
  }
}

}  // namespace
