// Long random data through the decoders, beside straightforward references:
// the PCX run-length code byte by byte, and GIF round trips of the project's
// writer at sizes and placements that reach the decoders' wide paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "gfx/gif_decoder.h"
#include "gfx/kit.h"
#include "gfx/pcx_decoder.h"
#include "support.h"

namespace {

// Random run-length data: literal stretches, runs of every count (0 and ones
// that cross scan lines among them), and stretches of bytes >= C0h written
// as runs of one.
std::vector<uint8_t> RandomRle(std::mt19937& rng, size_t bytes) {
  std::vector<uint8_t> out;
  while (out.size() < bytes) {
    switch (rng() % 4) {
      case 0:
        for (int k = int(rng() % 80); k > 0; --k) out.push_back(uint8_t(rng() % 0xC0));
        break;
      case 1:
        out.push_back(uint8_t(0xC0 | (rng() % 64)));
        out.push_back(uint8_t(rng()));
        break;
      case 2:
        for (int k = int(rng() % 12); k > 0; --k) {
          out.push_back(0xC1);
          out.push_back(uint8_t(0xC0 | rng()));
        }
        break;
      default:
        for (int k = int(rng() % 6); k > 0; --k) out.push_back(uint8_t(rng() % 0xC0));
        out.push_back(uint8_t(0xC0 | (rng() % 4)));
        out.push_back(uint8_t(rng()));
        break;
    }
  }
  return out;
}

// The decoded bytes of a whole stream.
std::vector<uint8_t> ReferenceRle(const std::vector<uint8_t>& data, bool compressed) {
  return compressed ? gfxtest::ReferencePcxRle(data) : data;
}

TEST(PcxStreams, RandomRunLengthDataMatchesTheReference) {
  struct Case {
    int w, h, bytesPerLine, bpp, planes;
    bool compressed;
    size_t dataBytes;  // less than the picture needs: cut short
  };
  // clang-format off
  const Case cases[] = {
      {300, 200, 300, 8, 1, true, 70000},  {301, 150, 302, 8, 1, true, 60000},
      {997, 40, 125, 1, 4, true, 30000},   {640, 100, 80, 1, 4, true, 40000},
      {70, 300, 36, 1, 4, true, 50000},    {200, 120, 25, 1, 3, true, 10000},
      {333, 90, 334, 8, 1, false, 40000},  {500, 300, 500, 8, 1, true, 20000},
      {1024, 60, 128, 1, 4, true, 9000},
  };
  // clang-format on
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " bytes per line " + std::to_string(c.bytesPerLine) +
                 " planes " + std::to_string(c.planes));
    std::vector<uint8_t> file(128, 0);
    file[0] = 10, file[1] = 5, file[2] = c.compressed, file[3] = uint8_t(c.bpp);
    file[8] = uint8_t(c.w - 1), file[9] = uint8_t((c.w - 1) >> 8);
    file[10] = uint8_t(c.h - 1), file[11] = uint8_t((c.h - 1) >> 8);
    file[65] = uint8_t(c.planes);
    file[66] = uint8_t(c.bytesPerLine), file[67] = uint8_t(c.bytesPerLine >> 8);
    std::vector<uint8_t> data;
    if (c.compressed) {
      data = RandomRle(rng, c.dataBytes);
    } else {
      for (size_t i = 0; i < c.dataBytes; ++i) data.push_back(uint8_t(rng()));
    }
    file.insert(file.end(), data.begin(), data.end());
    const std::vector<uint8_t> bytes = ReferenceRle(data, c.compressed);

    gfx::MemorySource src(file);
    gfx::Surface s;
    std::string error;
    ASSERT_TRUE(gfx::DecodePcx(src, s, error)) << error;
    const size_t lineBytes = size_t(c.bytesPerLine) * size_t(c.planes);
    const size_t lines = std::min(size_t(c.h), (bytes.size() + lineBytes) / lineBytes);  // the last one partly
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        int want = 0;
        if (size_t(y) < lines) {
          for (int p = 0; p < c.planes; ++p) {
            const size_t at = size_t(y) * lineBytes + size_t(p) * size_t(c.bytesPerLine);
            if (c.bpp == 8) {
              if (at + size_t(x) < bytes.size()) want = bytes[at + size_t(x)];
            } else if (at + size_t(x / 8) < bytes.size()) {
              want |= ((bytes[at + size_t(x / 8)] >> (7 - x % 8)) & 1) << p;
            }
          }
        }
        ASSERT_EQ(s.pixels[size_t(y) * size_t(c.w) + size_t(x)], want) << "pixel " << x << "," << y;
      }
  }
}

// Data that ends in the padding after a line's pixels: that line is drawn,
// the next ones are not.
TEST(PcxStreams, DataEndingInTheLinePadding) {
  for (int bytesPerLine : {41, 48}) {
    SCOPED_TRACE(bytesPerLine);
    std::vector<uint8_t> file(128, 0);
    file[0] = 10, file[1] = 5, file[2] = 0, file[3] = 8, file[8] = 39, file[10] = 2, file[65] = 1;
    file[66] = uint8_t(bytesPerLine);
    for (int x = 0; x < 40; ++x) file.push_back(uint8_t(x + 1));
    gfxtest::TestPc t("vga");
    gfx::Kit kit(*t.pc);
    kit.GfxSetMode(19);
    auto& page = t.pc->video.Pixels();
    std::fill(page.begin(), page.end(), uint8_t(0xEE));
    t.files.files["C:\\A.PCX"] = file;
    ASSERT_EQ(kit.GfxShowPcx("C:\\A.PCX", 0), 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 41; ++x)
        ASSERT_EQ(page[size_t(y) * 320 + size_t(x)], y == 0 && x < 40 ? x + 1 : 0xEE) << "pixel " << x << "," << y;
  }
}

// Pictures larger than the page, placed so that rows and columns on every
// side are clipped: what lands on the 320 x 200 page is the picture's, the
// rest of the page is untouched. Noise (short strings, a full table) mixed
// with flat stretches (long strings crossing rows).
TEST(GifStreams, LargePicturesClippedIntoThePage) {
  struct Case {
    int left, top, w, h;
    bool interlaced, deferred;
    int minCodeSize, colours;
  };
  const Case cases[] = {
      {0, 0, 320, 200, false, false, 8, 256},   {-1, -1, 700, 300, false, true, 8, 256},
      {-50, -7, 400, 260, true, false, 8, 256}, {37, 11, 319, 250, false, false, 4, 16},
      {-3, 150, 333, 90, true, true, 2, 4},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.left) + "," +
                 std::to_string(c.top));
    picenc::GifFile f;
    // The image goes at (0, 0) of the file; the kit's origin moves it.
    f.screenWidth = c.w, f.screenHeight = c.h;
    f.globalTable = gfxtest::PatternTable(c.colours);
    picenc::GifFrame fr;
    fr.width = c.w, fr.height = c.h;
    fr.minCodeSize = c.minCodeSize, fr.deferredClear = c.deferred, fr.interlaced = c.interlaced;
    for (int i = 0; i < c.w * c.h; ++i)
      fr.pixels.push_back(uint8_t((i / 211) % 4 ? rng() % c.colours : (i / 1000) % c.colours));
    f.frames.push_back(fr);
    const auto file = picenc::EncodeGif(f);

    gfxtest::TestPc t("vga");
    gfx::Kit kit(*t.pc);
    kit.GfxSetMode(19);
    auto& page = t.pc->video.Pixels();
    std::fill(page.begin(), page.end(), uint8_t(0xEE));
    gfx::MemorySource src(file);
    gfx::BufferedReader reader(src);
    gfx::GifDecoder decoder(reader);
    gfx::GifScreen screen;
    gfx::GifImage image;
    ASSERT_EQ(decoder.ReadScreen(screen), gfx::GifStatus::kOk);
    ASSERT_EQ(decoder.ReadImageHeader(image), gfx::GifStatus::kOk);
    const gfx::Canvas canvas{page.data(), 320, 200, 320, 0xFF};
    ASSERT_EQ(decoder.DecodeImage(image, canvas, c.left, c.top), gfx::GifStatus::kOk);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int px = x - c.left, py = y - c.top;
        const bool inside = px >= 0 && px < c.w && py >= 0 && py < c.h;
        const int want = inside ? fr.pixels[size_t(py) * size_t(c.w) + size_t(px)] : 0xEE;
        ASSERT_EQ(page[size_t(y) * 320 + size_t(x)], want) << "pixel " << x << "," << y;
      }
  }
}

// A flat GIF image of 65535 x 65535 pixels, interlaced, in 1.7 MB: after a
// clear, codes that each make the string one pixel longer than the last,
// then the longest (3839 pixels) over and over. Written code by code, as the
// encoder's own tables would give it.
std::vector<uint8_t> HugeFlatInterlacedGif(int screen, uint8_t colour) {
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', uint8_t(screen), 0, uint8_t(screen), 0, 0x82, 0, 0};
  for (int i = 0; i < 8; ++i) f.insert(f.end(), {uint8_t(i * 30), uint8_t(i * 20), uint8_t(i * 10)});
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 8});
  std::vector<uint8_t> data;
  uint64_t acc = 0;
  int bits = 0, size = 9, next = 257;
  auto put = [&](int code, bool grows) {
    acc |= uint64_t(code) << bits;
    for (bits += size; bits >= 8; bits -= 8, acc >>= 8) data.push_back(uint8_t(acc));
    if (grows && next < 4096 && ++next > (1 << size) - 1 && size < 12) ++size;
  };
  put(256, false);  // clear
  put(colour, true);
  uint64_t pixels = 1;
  for (int code = 258; code < 4096; ++code, pixels += uint64_t(code - 256)) put(code, true);
  for (const uint64_t total = 65535ull * 65535ull; pixels < total; pixels += 3839) put(4095, true);
  put(257, false);  // end of information
  if (bits) data.push_back(uint8_t(acc));
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    f.push_back(uint8_t(n));
    f.insert(f.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  f.insert(f.end(), {0, 0x3B});
  return f;
}

// An image far larger than the page costs what the page shows: the rows and
// columns beside it are decoded from their codes without being written out,
// so the decoder writes the page's pixels and, for each of its rows, at most
// the one string that reaches into it; not the half of the image's 4.3
// billion pixels that come before the page's last row in interlaced order.
TEST(GifStreams, AnImageFarLargerThanThePageWritesOnlyWhatThePageShows) {
  const int page = 64;
  const auto file = HugeFlatInterlacedGif(page, 5);
  ASSERT_LT(file.size(), size_t(2) << 20);
  gfx::MemorySource src(file);
  gfx::BufferedReader reader(src);
  gfx::GifDecoder decoder(reader);
  gfx::GifScreen screen;
  gfx::GifImage image;
  ASSERT_EQ(decoder.ReadScreen(screen), gfx::GifStatus::kOk);
  ASSERT_EQ(decoder.ReadImageHeader(image), gfx::GifStatus::kOk);
  ASSERT_EQ(image.width, 65535);
  ASSERT_TRUE(image.interlaced);
  for (const int left : {0, -30000}) {
    SCOPED_TRACE("image at x " + std::to_string(left));
    if (left != 0) {
      ASSERT_TRUE(decoder.Rewind());
      ASSERT_EQ(decoder.ReadImageHeader(image), gfx::GifStatus::kOk);
    }
    const uint64_t before = decoder.PixelsWritten();
    std::vector<uint8_t> pixels(page * page, 0xEE);
    const gfx::Canvas canvas{pixels.data(), page, page, page, 0xFF};
    ASSERT_EQ(decoder.DecodeImage(image, canvas, left, 0), gfx::GifStatus::kOk);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 5), page * page);
    EXPECT_LE(decoder.PixelsWritten() - before, uint64_t(page * page + (page + 1) * 4096));
  }
}

}  // namespace
