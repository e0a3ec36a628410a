// The image scaled into the window's pixels: whole multiples repeat pixels,
// other sizes give each window pixel the mean of the image under its area,
// no image pixel is lost or doubled at any window size, and a changed part
// drawn alone gives the same pixels as the whole frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frontend/common/scale.h"

namespace frontend {
namespace {

// Pixels of varied colours.
Image Numbered(int width, int height) {
  Image img{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  return img;
}

// How much of window offset x (of size) image pixel i covers, in units of
// 1 / imageSize of a window pixel.
int64_t Overlap(int x, int i, int imageSize, int size) {
  const int64_t lo = int64_t(x) * imageSize, hi = lo + imageSize;
  return std::max<int64_t>(0, std::min<int64_t>(hi, int64_t(i + 1) * size) - std::max<int64_t>(lo, int64_t(i) * size));
}

// The window pixel as an exact area mean of the image, one channel.
double Reference(const Image& img, const Box& box, int x, int y, int shift) {
  const int i0 = int(int64_t(x) * img.width / box.width), j0 = int(int64_t(y) * img.height / box.height);
  const int i1 = int((int64_t(x + 1) * img.width - 1) / box.width);
  const int j1 = int((int64_t(y + 1) * img.height - 1) / box.height);
  double sum = 0;
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i)
      sum += double(Overlap(x, i, img.width, box.width)) * double(Overlap(y, j, img.height, box.height)) *
             double(img.At(i, j) >> shift & 0xFF);
  return sum / (double(img.width) * double(img.height));
}

struct Case {
  int imageW, imageH, windowW, windowH;
};
// clang-format off
constexpr Case kCases[] = {
    {720, 400, 1280, 960},  // rows doubled, 720 columns to 1067
    {720, 400, 640, 480},   // 720 columns to 533
    {720, 400, 700, 300},   // smaller than the image
    {320, 200, 1280, 960},
    {640, 480, 1280, 960},  // twice across and down: sharp
    {1024, 768, 1280, 960},
    {1024, 768, 640, 480},  // filtered down both ways
    {640, 350, 800, 600},
};
// clang-format on

TEST(Scale, WholeMultiplesRepeatPixelsOtherSizesTakeTheMeanUnderEachWindowPixel) {
  for (const Case& c : kCases) {
    const Image img = Numbered(c.imageW, c.imageH);
    const Box box = FitImage(c.imageW, c.imageH, c.windowW, c.windowH);
    std::vector<uint32_t> window(size_t(c.windowW) * size_t(c.windowH), 0);
    ScaleInto(img, box, box, window.data(), c.windowW);
    // Exact on an axis of a whole multiple; on a filtered one the weights
    // are in 256ths and the result rounded to a level.
    const int filtered = (box.width % c.imageW != 0) + (box.height % c.imageH != 0);
    const double tolerance = 1.5 * filtered;
    for (int y = 0; y < c.windowH; ++y)
      for (int x = 0; x < c.windowW; ++x) {
        const uint32_t got = window[size_t(y) * size_t(c.windowW) + size_t(x)];
        const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
        if (!inside) {
          ASSERT_EQ(got, 0u) << "letterbox at " << x << "," << y;
          continue;
        }
        for (int shift : {0, 8, 16}) {
          const double want = Reference(img, box, x - box.x, y - box.y, shift);
          ASSERT_LE(std::abs(double(got >> shift & 0xFF) - want), tolerance)
              << c.imageW << "x" << c.imageH << " in " << c.windowW << "x" << c.windowH << " at " << x << "," << y;
        }
        ASSERT_EQ(got >> 24, 0u);
      }
  }
}

// A text screen at every window size from the smallest the window takes to
// full screen: each image pixel, lit alone, shows in the window pixels over
// it with exactly its share of their area. Nearest-pixel sampling at 720 to
// 1067 columns shows some columns twice as wide as others, and at 720 to
// 533 drops whole columns ("or" reads "ar").
TEST(Scale, EveryImagePixelShowsWithItsShareOfTheAreaAtEveryWindowSize) {
  const int sizes[][2] = {{640, 480},  {800, 600},   {960, 720},   {1024, 768},  {1067, 800},
                          {1280, 960}, {1440, 1080}, {1600, 1200}, {1920, 1080}, {2560, 1440}};
  const int w = 720, h = 400, bandRows = 8;
  for (const auto& size : sizes) {
    const Box box = FitImage(w, h, size[0], size[1]);
    const double share = double(box.width) * double(box.height) / (double(w) * double(h));
    // Lit pixels four apart, so no window pixel covers two; sixteen phases
    // light every pixel of a band of rows once.
    for (int phase = 0; phase < 16; ++phase) {
      Image img{w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0)};
      for (int y = phase / 4; y < bandRows; y += 4)
        for (int x = phase % 4; x < w; x += 4) img.pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFFFFFF;
      const Box band = WindowPixelsOf(box, w, h, Damage{0, 0, w, bandRows});
      std::vector<uint32_t> window(size_t(size[0]) * size_t(size[1]), 0);
      ScaleInto(img, box, band, window.data(), size[0]);
      for (int y = phase / 4; y < bandRows; y += 4)
        for (int x = phase % 4; x < w; x += 4) {
          const Box r = WindowPixelsOf(box, w, h, Damage{x, y, x + 1, y + 1});
          double sum = 0;
          for (int wy = r.y; wy < r.y + r.height; ++wy)
            for (int wx = r.x; wx < r.x + r.width; ++wx)
              sum += window[size_t(wy) * size_t(size[0]) + size_t(wx)] & 0xFF;
          // Each window pixel rounded to a level, its weights to 1/256.
          const double slack = 1.0 * r.width * r.height + 0.02 * 255 * share;
          ASSERT_NEAR(sum, 255 * share, slack) << "pixel " << x << "," << y << " in " << size[0] << "x" << size[1];
        }
    }
  }
}

TEST(Scale, APartIsExactlyTheWindowPixelsCoveringItAndMatchesTheWholeFrame) {
  // clang-format off
  const Damage parts[] = {
      {90, 160, 99, 176},    // a cell
      {0, 0, 9, 16},         // the first
      {711, 384, 720, 400},  // the last of 720 x 400
      {27, 32, 639, 336},
      {5, 7, 6, 8},  // one pixel
  };
  // clang-format on
  // Window offset x covers part of image pixels [from, to).
  auto covers = [](int x, int from, int to, int imageSize, int size) {
    return int64_t(x) * imageSize < int64_t(to) * size && int64_t(x + 1) * imageSize > int64_t(from) * size;
  };
  for (const Case& c : kCases) {
    const Image img = Numbered(c.imageW, c.imageH);
    const Box box = FitImage(c.imageW, c.imageH, c.windowW, c.windowH);
    std::vector<uint32_t> whole(size_t(c.windowW) * size_t(c.windowH), 0);
    ScaleInto(img, box, box, whole.data(), c.windowW);
    for (const Damage& d : parts) {
      if (d.right > c.imageW || d.bottom > c.imageH) continue;
      const Box r = WindowPixelsOf(box, c.imageW, c.imageH, d);
      std::vector<uint32_t> part(whole.size(), 0);
      ScaleInto(img, box, r, part.data(), c.windowW);
      for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
          const bool shows = covers(x - box.x, d.left, d.right, c.imageW, box.width) &&
                             covers(y - box.y, d.top, d.bottom, c.imageH, box.height);
          const bool inRect = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
          const size_t i = size_t(y) * size_t(c.windowW) + size_t(x);
          ASSERT_EQ(inRect, shows) << c.windowW << "x" << c.windowH << " part " << d.left << "," << d.top << " at " << x
                                   << "," << y;
          ASSERT_EQ(part[i], inRect ? whole[i] : 0u) << x << "," << y;
        }
    }
  }
  EXPECT_EQ(WindowPixelsOf({106, 80, 1067, 800}, 720, 400, Damage{}), Box{});
}

}  // namespace
}  // namespace frontend
