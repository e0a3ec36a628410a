// The decoders through the kit (into the PC's graphics page) and into
// in-memory surfaces: fixture files made by Pillow and by make_fixtures.py,
// files from the project's own writer, and broken files.
#include <gtest/gtest.h>

#include <random>

#include "gfx/gif_animation.h"
#include "gfx/gif_decoder.h"
#include "gfx/kit.h"
#include "gfx/pcx_decoder.h"
#include "support.h"

namespace {

using gfxtest::PatternColour;
using gfxtest::PatternIndex;
using gfxtest::TestPc;
using machine::Rgb;

struct Shown {
  int16_t result;
  std::vector<uint8_t> pixels;
  int width;
  std::array<Rgb, 256> palette;
  uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Shown ShowIn(const std::string& adapter, int16_t mode, const std::vector<uint8_t>& file, bool gif,
             uint8_t prefill = 0) {
  TestPc t(adapter);
  gfx::Kit kit(*t.pc);
  kit.GfxSvgaInit(0);
  kit.GfxSetMode(mode);
  EXPECT_EQ(kit.GfxGetMode(), mode);
  std::fill(t.pc->video.Pixels().begin(), t.pc->video.Pixels().end(), prefill);
  t.files.files["C:\\PICS\\A.PIC"] = file;
  const int16_t r = gif ? kit.GfxShowGif("C:\\PICS\\A.PIC", 0) : kit.GfxShowPcx("C:\\PICS\\A.PIC", 0);
  EXPECT_EQ(t.files.openHandles, 0);
  return {r, t.pc->video.Pixels(), t.pc->video.Graphics().width, t.pc->video.Palette()};
}

// Checks the fixture pattern of w x h pixels and n colours at (x0, y0).
void ExpectPattern(const Shown& s, int x0, int y0, int w, int h, int n, uint8_t mask = 0xFF) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(s.At(x0 + x, y0 + y), PatternIndex(x, y, n) & mask) << "pixel " << x << "," << y;
}

TEST(GifFixtures, PillowFilesDecodePixelByPixel) {
  struct Case {
    const char* file;
    int w, h, n;
  };
  for (const Case& c : {Case{"p256.gif", 13, 7, 256}, Case{"inter16.gif", 21, 35, 16}, Case{"mono2.gif", 17, 9, 2}}) {
    SCOPED_TRACE(c.file);
    Shown s = ShowIn("vga", 19, gfxtest::Fixture(c.file), true, 0xEE);
    ASSERT_EQ(s.result, 0);
    ExpectPattern(s, 0, 0, c.w, c.h, c.n);
    EXPECT_EQ(s.At(c.w, 0), 0xEE);  // nothing drawn beyond the image
    EXPECT_EQ(s.At(0, c.h), 0xEE);
    // The DAC keeps 6 bits a primary.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.palette[size_t(i)], gfx::DacColour(PatternColour(i))) << i;

    const auto bytes = gfxtest::Fixture(c.file);
    gfx::MemorySource src(bytes);
    gfx::Surface surface;
    std::string error;
    ASSERT_TRUE(gfx::DecodeGif(src, surface, error)) << error;
    ASSERT_EQ(surface.width, c.w);
    ASSERT_EQ(surface.height, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) ASSERT_EQ(surface.pixels[size_t(y * c.w + x)], PatternIndex(x, y, c.n));
    EXPECT_EQ(surface.palette.colours[5], PatternColour(5));
  }
}

TEST(GifFixtures, TransparentPixelsKeepThePage) {
  Shown s = ShowIn("vga", 19, gfxtest::Fixture("transp.gif"), true, 0xEE);
  ASSERT_EQ(s.result, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 11; ++x) {
      const int v = PatternIndex(x, y, 8);
      ASSERT_EQ(s.At(x, y), v == 3 ? 0xEE : v) << x << "," << y;
    }
}

TEST(GifFixtures, FewerColoursKeepTheLowBitsAndTheHardwareColours) {
  // 256 colours in 16-colour mode 18: colour numbers keep 4 bits, DAC palette of the first 16.
  Shown vga = ShowIn("vga", 18, gfxtest::Fixture("p256.gif"), true);
  ExpectPattern(vga, 0, 0, 13, 7, 256, 0x0F);
  EXPECT_EQ(vga.palette[15], gfx::DacColour(PatternColour(15)));
  EXPECT_EQ(vga.palette[16], Rgb{});
  // On an EGA the nearest of its 64 colours.
  Shown ega = ShowIn("ega", 16, gfxtest::Fixture("p256.gif"), true);
  ExpectPattern(ega, 0, 0, 13, 7, 256, 0x0F);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(ega.palette[size_t(i)], gfx::EgaColour(PatternColour(i)));
  EXPECT_EQ(gfx::EgaColour({0x2A, 0x2B, 0xFF}), (Rgb{0x00, 0x55, 0xFF}));
  // CGA mode 4: 2 bits and CGA's fixed palette 1.
  Shown cga = ShowIn("cga", 4, gfxtest::Fixture("p256.gif"), true);
  ExpectPattern(cga, 0, 0, 13, 7, 256, 0x03);
  EXPECT_EQ(cga.palette[1], (Rgb{0x55, 0xFF, 0xFF}));
  EXPECT_EQ(cga.palette[3], (Rgb{0xFF, 0xFF, 0xFF}));
  // Black and white on Hercules.
  Shown herc = ShowIn("hercules", 11, gfxtest::Fixture("inter16.gif"), true);
  ExpectPattern(herc, 0, 0, 21, 35, 16, 0x01);
  EXPECT_EQ(herc.palette[1], (Rgb{0xFF, 0xFF, 0xFF}));
}

TEST(KitShow, ResultsForModesFilesAndSignatures) {
  TestPc t("hercules");
  gfx::Kit kit(*t.pc);
  t.files.files["C:\\A.GIF"] = gfxtest::Fixture("p256.gif");
  t.files.files["C:\\LOWER.GIF"] = gfxtest::Fixture("p256.gif");
  t.files.files["C:\\LOWER.GIF"][0] = 'g';
  t.files.files["C:\\LOWER.GIF"][2] = 'f';
  t.files.files["C:\\NOT.GIF"] = {'G', 'I', 'X', '8', '7', 'a'};
  t.files.files["C:\\TINY.GIF"] = {'G', 'I'};
  t.files.files["C:\\A.PCX"] = gfxtest::Fixture("mono1.pcx");
  t.files.files["C:\\NOT.PCX"] = std::vector<uint8_t>(300, 11);
  t.files.files["C:\\RGB.PCX"] = gfxtest::Fixture("rgb24.pcx");
  EXPECT_EQ(kit.GfxShowGif("C:\\A.GIF", 0), 3);  // text mode
  EXPECT_EQ(kit.GfxShowPcx("C:\\A.PCX", 0), 3);
  kit.GfxSetMode(12);
  EXPECT_EQ(kit.GfxShowGif("C:\\A.GIF", 0), 3);
  EXPECT_EQ(kit.GfxShowPcx("C:\\A.PCX", 0), 3);
  kit.GfxSetMode(11);
  EXPECT_EQ(kit.GfxShowGif("C:\\A.GIF    ", 0), 0);
  EXPECT_EQ(kit.GfxShowGif("C:\\LOWER.GIF", 0), 0);
  EXPECT_EQ(kit.GfxShowGif("C:\\MISSING.GIF", 0), 1);
  EXPECT_EQ(kit.GfxShowGif("C:\\NOT.GIF", 0), 2);
  EXPECT_EQ(kit.GfxShowGif("C:\\TINY.GIF", 0), 2);
  EXPECT_EQ(kit.GfxShowPcx("C:\\A.PCX", 0), 0);
  EXPECT_EQ(kit.GfxShowPcx("C:\\MISSING.PCX", 0), 1);
  EXPECT_EQ(kit.GfxShowPcx("C:\\NOT.PCX", 0), 2);
  EXPECT_EQ(kit.GfxShowPcx("C:\\RGB.PCX", 0), 0);  // colour, in the mode's two
  EXPECT_EQ(t.files.openHandles, 0);
  t.pc->files = nullptr;
  EXPECT_EQ(kit.GfxShowGif("C:\\A.GIF", 0), 1);
  EXPECT_EQ(kit.GfxShowPcx("C:\\A.PCX", 0), 1);
}

TEST(PcxFixtures, LayoutsDecodePixelByPixel) {
  struct Case {
    const char* file;
    const char* adapter;
    int16_t mode;
    int w, h, n;
  };
  const Case cases[] = {
      {"p256.pcx", "vga", 19, 13, 7, 256},    {"raw8.pcx", "vga", 19, 7, 3, 256},
      {"planar16.pcx", "vga", 18, 13, 6, 16}, {"planar16v3.pcx", "ega", 16, 13, 6, 16},
      {"packed4.pcx", "vga", 13, 9, 4, 16},   {"cga2.pcx", "cga", 4, 10, 5, 4},
      {"mono1.pcx", "vga", 17, 19, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Shown s = ShowIn(c.adapter, c.mode, gfxtest::Fixture(c.file), false, uint8_t(0xEE & (c.n - 1)));  // at most EEh
    ASSERT_EQ(s.result, 0);
    ExpectPattern(s, 0, 0, c.w, c.h, c.n);
    EXPECT_EQ(s.At(c.w, 0), 0xEE & (c.n - 1)) << "padding drawn";

    const auto bytes = gfxtest::Fixture(c.file);
    gfx::MemorySource src(bytes);
    gfx::Surface surface;
    std::string error;
    ASSERT_TRUE(gfx::DecodePcx(src, surface, error)) << error;
    ASSERT_EQ(surface.width, c.w);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) ASSERT_EQ(surface.pixels[size_t(y * c.w + x)], PatternIndex(x, y, c.n));
  }
}

TEST(PcxFixtures, Palettes) {
  Shown p256 = ShowIn("vga", 19, gfxtest::Fixture("p256.pcx"), false);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(p256.palette[size_t(i)], gfx::DacColour(PatternColour(i)));
  Shown planar = ShowIn("vga", 18, gfxtest::Fixture("planar16.pcx"), false);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(planar.palette[size_t(i)], gfx::DacColour(PatternColour(i)));
  // Version 3 carries no palette: the default EGA colours.
  Shown v3 = ShowIn("vga", 18, gfxtest::Fixture("planar16v3.pcx"), false);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(v3.palette[size_t(i)], gfx::CgaColours()[size_t(i)]);
  // CGA: background blue, palette 1 bright.
  Shown cga = ShowIn("cga", 4, gfxtest::Fixture("cga2.pcx"), false);
  EXPECT_EQ(cga.palette[0], gfx::CgaColours()[1]);
  EXPECT_EQ(cga.palette[1], gfx::CgaColours()[11]);
  EXPECT_EQ(cga.palette[2], gfx::CgaColours()[13]);
  EXPECT_EQ(cga.palette[3], gfx::CgaColours()[15]);
  // 24-bit: only in memory.
  const auto bytes = gfxtest::Fixture("rgb24.pcx");
  gfx::MemorySource src(bytes);
  gfx::Surface surface;
  std::string error;
  ASSERT_TRUE(gfx::DecodePcx(src, surface, error)) << error;
  std::vector<uint8_t> rgb;
  surface.ToRgb(rgb);
  ASSERT_EQ(rgb.size(), 5u * 3 * 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = &rgb[size_t(y * 5 + x) * 3];
      ASSERT_EQ(p[0], x * 40);
      ASSERT_EQ(p[1], y * 80);
      ASSERT_EQ(p[2], (x + y) * 30);
    }
}

TEST(PcxDecoder, MissingPaletteMarkerGivesGreys) {
  auto file = gfxtest::Fixture("p256.pcx");
  file[file.size() - 769] = 0;
  Shown s = ShowIn("vga", 19, file, false);
  ExpectPattern(s, 0, 0, 13, 7, 256);
  EXPECT_EQ(s.palette[200], gfx::DacColour({200, 200, 200}));
}

picenc::PcxPicture PatternPcx(int w, int h, int bpp, int planes, int n) {
  picenc::PcxPicture p;
  p.width = w, p.height = h, p.bitsPerPixel = bpp, p.planes = planes;
  p.pixels = gfxtest::PatternPixels(w, h, n);
  p.palette = gfxtest::PatternTable(n);
  return p;
}

TEST(PcxDecoder, PlacementClippingRunsAcrossLinesAndShortLines) {
  // Drawn at Xmin, Ymin and clipped to 320 x 200.
  auto p = PatternPcx(50, 40, 8, 1, 256);
  p.xmin = 300, p.ymin = 180;
  Shown s = ShowIn("vga", 19, picenc::EncodePcx(p), false);
  ASSERT_EQ(s.result, 0);
  ExpectPattern(s, 300, 180, 20, 20, 256);

  // A run that goes on past the end of a line: 2 lines of 4 bytes as one run.
  std::vector<uint8_t> file = picenc::EncodePcx(PatternPcx(4, 2, 8, 1, 256));
  file.resize(130);
  file[128] = 0xC8;
  file[129] = 0x2A;
  Shown run = ShowIn("vga", 19, file, false);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(run.At(x, y), 0x2A);

  // Bytes per line shorter than the width: only the pixels the line holds.
  auto narrow = PatternPcx(8, 2, 8, 1, 256);
  narrow.bytesPerLine = 8;
  auto narrowFile = picenc::EncodePcx(narrow);
  narrowFile[8] = 19;  // Xmax: 20 pixels wide in the header
  Shown n = ShowIn("vga", 19, narrowFile, false, 0xEE);
  ExpectPattern(n, 0, 0, 8, 2, 256);
  EXPECT_EQ(n.At(8, 0), 0xEE);

  // Uncompressed 16-colour planar written by the project's writer.
  auto planar = PatternPcx(37, 11, 1, 4, 16);
  planar.compressed = false;
  ExpectPattern(ShowIn("vga", 18, picenc::EncodePcx(planar), false), 0, 0, 37, 11, 16);
}

// Packed pixels go a byte of the line at a time: widths that end on a byte,
// inside one, and a single pixel, for each packed depth.
TEST(PcxDecoder, PackedWidthsEndingAnywhereInAByte) {
  for (int bpp : {1, 2, 4}) {
    const int perByte = 8 / bpp;
    for (int w : {1, perByte - 1, perByte, 2 * perByte + 1, 64 + perByte / 2}) {
      if (w < 1) continue;
      SCOPED_TRACE("bpp " + std::to_string(bpp) + ", width " + std::to_string(w));
      const int n = 1 << bpp;
      const auto bytes = picenc::EncodePcx(PatternPcx(w, 3, bpp, 1, n));
      gfx::MemorySource src(bytes);
      gfx::Surface surface;
      std::string error;
      ASSERT_TRUE(gfx::DecodePcx(src, surface, error)) << error;
      ASSERT_EQ(surface.width, w);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(surface.pixels[size_t(y * w + x)], PatternIndex(x, y, n)) << x << "," << y;
    }
  }
}

// 24-bit lines 32 pixels at a time and the rest, in the plain code and the
// vector code: widths about that step, padded lines, and lines shorter than
// the width (the pixels past them stay black).
TEST(PcxDecoder, TrueColourWidthsPaddingAndShortLines) {
  struct Case {
    int w, bytesPerLine, headerWidth;  // 0: as the picture
  };
  const Case cases[] = {{1, 0, 0},  {31, 0, 0},  {32, 0, 0},  {33, 0, 0},  {63, 0, 0},  {64, 0, 0},
                        {65, 0, 0}, {127, 0, 0}, {128, 0, 0}, {200, 0, 0}, {70, 96, 0}, {130, 0, 150}};
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    picenc::PcxPicture p;
    p.width = c.w, p.height = 3, p.bitsPerPixel = 8, p.planes = 3, p.bytesPerLine = c.bytesPerLine;
    for (int i = 0; i < c.w * 3 * 3; ++i) p.pixels.push_back(uint8_t(rng()));
    auto file = picenc::EncodePcx(p);
    const int width = c.headerWidth ? c.headerWidth : c.w;
    file[8] = uint8_t(width - 1), file[9] = uint8_t((width - 1) >> 8);
    for (gfx::PcxSimd simd : {gfx::PcxSimd::kPlain, gfx::PcxSimd::kAvx2}) {
      SCOPED_TRACE("width " + std::to_string(c.w) + " simd " + std::to_string(int(simd)));
      gfx::MemorySource src(file);
      gfx::Surface surface;
      std::string error;
      ASSERT_TRUE(gfx::DecodePcx(src, surface, error, simd)) << error;
      ASSERT_EQ(surface.width, width);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          for (int k = 0; k < 3; ++k) {
            const int want = x < c.w ? p.pixels[size_t((y * c.w + x) * 3 + k)] : 0;
            ASSERT_EQ(surface.rgb[size_t((y * width + x) * 3 + k)], want) << x << "," << y;
          }
    }
  }
}

TEST(PcxDecoder, CutShortDrawsWhatItHolds) {
  auto p = PatternPcx(16, 10, 8, 1, 256);
  p.compressed = false;
  auto file = picenc::EncodePcx(p);
  file.resize(128 + 16 * 4 + 5);
  Shown s = ShowIn("vga", 19, file, false, 0xEE);
  ExpectPattern(s, 0, 0, 16, 4, 256);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(s.At(x, 4), PatternIndex(x, 4, 256));
  EXPECT_EQ(s.At(5, 4), 0);     // the missing bytes count as zero
  EXPECT_EQ(s.At(0, 5), 0xEE);  // later lines untouched
}

// The project's writer with the LZW variants: code sizes, clear codes
// anywhere, a full table without a clear, interlace, local tables, placement.
TEST(GifDecoder, WriterVariantsRoundTrip) {
  std::mt19937 rng(7);
  struct Case {
    int w, h, n, minCodeSize, clearEvery;
    bool deferred, interlaced, local;
  };
  // clang-format off
  const Case cases[] = {
      {64, 48, 2, 1, 0, false, false, false},  {64, 48, 2, 2, 0, false, false, false},
      {64, 48, 4, 2, 0, false, true, false},   {61, 47, 16, 4, 0, false, false, true},
      {200, 150, 256, 8, 0, false, false, false}, {200, 150, 256, 8, 0, true, false, false},
      {200, 150, 64, 6, 37, false, true, true}, {3, 1, 8, 3, 1, false, false, false},
      {1, 9, 2, 2, 0, false, true, false},     {320, 200, 256, 8, 0, true, true, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " m" + std::to_string(c.minCodeSize) +
                 (c.deferred ? " deferred" : ""));
    picenc::GifFile f;
    f.version89a = true;
    f.screenWidth = c.w, f.screenHeight = c.h;
    f.comment = "made by the tests";
    picenc::GifFrame fr;
    fr.width = c.w, fr.height = c.h;
    fr.minCodeSize = c.minCodeSize, fr.clearEvery = c.clearEvery, fr.deferredClear = c.deferred;
    fr.interlaced = c.interlaced;
    // Random noise (long tables) mixed with flat runs (long strings).
    for (int i = 0; i < c.w * c.h; ++i) fr.pixels.push_back(uint8_t((i / 97) % 3 ? rng() % c.n : (i / 500) % c.n));
    (c.local ? fr.localTable : f.globalTable) = gfxtest::PatternTable(c.n);
    f.frames.push_back(fr);
    const auto bytes = picenc::EncodeGif(f);
    gfx::MemorySource src(bytes);
    gfx::Surface s;
    std::string error;
    ASSERT_TRUE(gfx::DecodeGif(src, s, error)) << error;
    ASSERT_EQ(s.pixels, fr.pixels);
    EXPECT_EQ(s.palette.count, c.n < 2 ? 2 : c.n);
  }
}

// Code sizes above 8 (other writers make them): codes start wider and grow
// to 12 bits, the pixels are the literals' low 8 bits. 0 and 12 or more are
// damage, which the decoders say instead of showing a blank picture.
TEST(GifDecoder, CodeSizesUpToElevenDecodeAndOthersAreDamage) {
  std::mt19937 rng(11);
  picenc::GifFile f;
  f.screenWidth = 97, f.screenHeight = 61;
  f.globalTable = gfxtest::PatternTable(256);
  picenc::GifFrame fr;
  fr.width = 97, fr.height = 61;
  for (int i = 0; i < 97 * 61; ++i) fr.pixels.push_back(uint8_t(i % 7 ? rng() % 256 : (i / 300) % 256));
  f.frames.push_back(fr);
  constexpr size_t kCodeSizeAt = 13 + 768 + 10;
  for (int m : {8, 9, 10, 11}) {
    SCOPED_TRACE("code size " + std::to_string(m));
    f.frames[0].minCodeSize = m;
    const auto bytes = picenc::EncodeGif(f);
    ASSERT_EQ(bytes[kCodeSizeAt], m);
    gfx::MemorySource src(bytes);
    gfx::Surface s;
    std::string error;
    ASSERT_TRUE(gfx::DecodeGif(src, s, error)) << error;
    EXPECT_EQ(s.pixels, fr.pixels);
    gfx::MemorySource again(bytes);
    ASSERT_TRUE(gfx::DecodeGifFrame(again, 1, s, error)) << error;
    Shown shown = ShowIn("vga", 19, bytes, true, 0xEE);
    EXPECT_EQ(shown.result, 0);
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 97; ++x) ASSERT_EQ(shown.At(x, y), fr.pixels[size_t(y * 97 + x)]) << x << "," << y;
  }
  f.frames[0].minCodeSize = 8;
  const auto good = picenc::EncodeGif(f);
  for (int m : {0, 12, 13, 255}) {
    SCOPED_TRACE("code size " + std::to_string(m));
    auto bytes = good;
    bytes[kCodeSizeAt] = uint8_t(m);
    const std::string want = "the GIF image's LZW code size " + std::to_string(m) + " cannot be decoded";
    gfx::MemorySource src(bytes);
    gfx::Surface s;
    std::string error;
    EXPECT_FALSE(gfx::DecodeGif(src, s, error));
    EXPECT_EQ(error, want);
    gfx::MemorySource again(bytes);
    error.clear();
    EXPECT_FALSE(gfx::DecodeGifFrame(again, 1, s, error));
    EXPECT_EQ(error, want);
  }
}

// Where the first image leaves the screen undrawn (outside it, or through
// its transparent pixels) it has the global background colour, also when
// the image's own table gives that number another colour.
TEST(GifDecoder, TheUndrawnAreaHasTheGlobalBackgroundColour) {
  const picenc::Rgb red{200, 0, 0}, blue{0, 0, 210}, green{0, 190, 0}, black{0, 0, 0};
  struct Case {
    const char* what;
    int left, width;
    int transparent;
    std::vector<picenc::Rgb> local;
    std::vector<picenc::Rgb> want;
  };
  const Case cases[] = {
      {"own table, undrawn pixel", 1, 1, -1, {blue, black}, {red, blue}},
      {"own table, transparent pixel", 0, 2, 1, {blue, green}, {blue, red}},
      {"own table covering the screen", 0, 2, -1, {blue, green}, {blue, blue}},
      {"global table, undrawn pixel", 1, 1, -1, {}, {red, red}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    picenc::GifFile f;
    f.version89a = true;
    f.screenWidth = 2, f.screenHeight = 1;
    f.globalTable = {red, green};
    picenc::GifFrame fr;
    fr.left = c.left, fr.width = c.width, fr.height = 1;
    fr.pixels.assign(size_t(c.width), 0);
    if (c.transparent >= 0) fr.pixels[0] = uint8_t(c.transparent == 0), fr.pixels[1] = uint8_t(c.transparent);
    fr.transparent = c.transparent;
    fr.localTable = c.local;
    f.frames.push_back(fr);
    const auto bytes = picenc::EncodeGif(f);
    for (bool frame : {false, true}) {
      gfx::MemorySource src(bytes);
      gfx::Surface s;
      std::string error;
      ASSERT_TRUE(frame ? gfx::DecodeGifFrame(src, 1, s, error) : gfx::DecodeGif(src, s, error)) << error;
      std::vector<uint8_t> rgb;
      s.ToRgb(rgb);
      ASSERT_EQ(rgb.size(), 6u);
      for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(rgb[3 * i] == c.want[i].r && rgb[3 * i + 1] == c.want[i].g && rgb[3 * i + 2] == c.want[i].b)
            << (frame ? "frame 1" : "picture") << ", pixel " << i;
    }
  }
}

TEST(GifDecoder, ImagePlacedOnTheScreenAndClipped) {
  picenc::GifFile f;
  f.screenWidth = 2000, f.screenHeight = 2000;
  f.globalTable = gfxtest::PatternTable(256);
  picenc::GifFrame fr;
  fr.left = 300, fr.top = 190, fr.width = 40, fr.height = 30;
  fr.interlaced = true;
  fr.pixels = gfxtest::PatternPixels(40, 30, 256);
  f.frames.push_back(fr);
  Shown s = ShowIn("vga", 19, picenc::EncodeGif(f), true, 0xEE);
  ASSERT_EQ(s.result, 0);
  ExpectPattern(s, 300, 190, 20, 10, 256);
  EXPECT_EQ(s.At(299, 199), 0xEE);
  // Wholly outside: nothing drawn, still shown.
  f.frames[0].left = 400;
  Shown out = ShowIn("vga", 19, picenc::EncodeGif(f), true, 0xEE);
  EXPECT_EQ(out.result, 0);
  for (uint8_t p : out.pixels) ASSERT_EQ(p, 0xEE);
}

TEST(GifDecoder, MissingEndCodeAndCutShortData) {
  picenc::GifFile f;
  f.screenWidth = 30, f.screenHeight = 20;
  f.globalTable = gfxtest::PatternTable(16);
  picenc::GifFrame fr;
  fr.width = 30, fr.height = 20;
  fr.pixels = gfxtest::PatternPixels(30, 20, 16);
  fr.endCode = false;
  f.frames.push_back(fr);
  auto file = picenc::EncodeGif(f);
  ExpectPattern(ShowIn("vga", 19, file, true), 0, 0, 30, 20, 16);
  // Cut in the middle of the data: the first rows are there.
  file.resize(13 + 48 + 10 + 1 + 120);
  Shown s = ShowIn("vga", 19, file, true, 0xEE);
  EXPECT_EQ(s.result, 0);
  ExpectPattern(s, 0, 0, 30, 3, 16);
  EXPECT_EQ(s.At(0, 19), 0xEE);
}

// Data cut anywhere: the pixels decoded so far, then the screen untouched,
// not even just past the last pixel drawn.
TEST(GifDecoder, CutShortLeavesTheRestOfTheRowAlone) {
  picenc::GifFile f;
  f.screenWidth = 64, f.screenHeight = 8;
  f.globalTable = gfxtest::PatternTable(16);
  picenc::GifFrame fr;
  fr.width = 64, fr.height = 8;
  fr.pixels = gfxtest::PatternPixels(64, 8, 16);
  f.frames.push_back(fr);
  const auto file = picenc::EncodeGif(f);
  for (size_t size = 13 + 48 + 10 + 2; size < file.size(); ++size) {
    Shown s = ShowIn("vga", 19, std::vector<uint8_t>(file.begin(), file.begin() + long(size)), true, 0xEE);
    size_t drawn = 0;
    while (drawn < fr.pixels.size() && s.At(int(drawn % 64), int(drawn / 64)) == fr.pixels[drawn]) ++drawn;
    for (size_t i = drawn; i < fr.pixels.size(); ++i)
      ASSERT_EQ(s.At(int(i % 64), int(i / 64)), 0xEE) << "cut at " << size << ", pixel " << i;
  }
}

// Broken files must neither crash nor hang; each result and the handles are checked.
TEST(BrokenFiles, NeitherCrashNorHang) {
  auto gif = gfxtest::Fixture("inter16.gif");
  auto pcx = gfxtest::Fixture("planar16.pcx");
  auto big = [](std::vector<uint8_t> f, size_t at, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) f[at + i] = bytes[i];
    return f;
  };
  const size_t desc = 13 + 768;  // the image descriptor of inter16.gif
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool gif;
  };
  std::vector<Case> cases = {
      {"gif header only", std::vector<uint8_t>(gif.begin(), gif.begin() + 6), true},
      {"gif cut in the table", std::vector<uint8_t>(gif.begin(), gif.begin() + 100), true},
      {"gif cut in the descriptor", std::vector<uint8_t>(gif.begin(), gif.begin() + long(desc) + 5), true},
      {"gif huge image", big(gif, desc + 5, {0xFF, 0xFF, 0xFF, 0xFF}), true},
      {"gif zero size image", big(gif, desc + 5, {0, 0, 0, 0}), true},
      {"gif zero code size", big(gif, desc + 10, {0}), true},
      {"gif code size 12", big(gif, desc + 10, {12}), true},
      {"gif garbage data", big(gif, desc + 12, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), true},
      {"gif unknown block", big(gif, desc, {0x99}), true},
      {"gif endless extension", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xF9, 0xFF}, true},
      {"gif trailer only", {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, true},
      {"pcx header only", std::vector<uint8_t>(pcx.begin(), pcx.begin() + 128), false},
      {"pcx huge size", big(pcx, 8, {0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"pcx zero bytes per line", big(pcx, 66, {0, 0}), false},
      {"pcx huge bytes per line", big(pcx, 66, {0xFF, 0xFF}), false},
      {"pcx xmax below xmin", big(pcx, 4, {0xFF, 0x00}), false},
      {"pcx far origin", big(pcx, 4, {0xF0, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"pcx zero planes", big(pcx, 65, {0}), false},
      {"pcx 24 bit", big(pcx, 3, {8}), false},
  };
  const size_t named = cases.size();
  // Random damage to the fixtures.
  std::mt19937 rng(1);
  for (int i = 0; i < 200; ++i) {
    auto f = i % 2 ? gif : pcx;
    for (int k = 0; k < 4; ++k) f[rng() % f.size()] = uint8_t(rng());
    if (i % 3 == 0) f.resize(rng() % f.size());
    cases.push_back({"random damage", f, i % 2 == 1});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The named cases on every adapter and in every mode of the fuzz targets.
    for (const gfxtest::ShowSetup& setup : gfxtest::kShowSetups) {
      if (i >= named) break;
      SCOPED_TRACE(std::string(setup.adapter) + " mode " + std::to_string(setup.mode));
      TestPc t(setup.adapter, setup.videoMemoryKb);
      gfx::Kit kit(*t.pc);
      kit.GfxSvgaInit(0);
      t.files.files["C:\\A.PIC"] = c.file;
      const int16_t r = gfxtest::ShowThroughKit(kit, setup, "C:\\A.PIC", c.gif);
      EXPECT_TRUE(r >= 0 && r <= 3) << r;
      EXPECT_EQ(t.files.openHandles, 0);
    }
    for (int16_t mode : std::initializer_list<int16_t>{19, 18}) ShowIn("vga", mode, c.file, c.gif);
    gfx::MemorySource src(c.file);
    gfx::Surface s;
    std::string error;
    if (c.gif) gfx::DecodeGif(src, s, error);
    else gfx::DecodePcx(src, s, error);
  }
}

}  // namespace
