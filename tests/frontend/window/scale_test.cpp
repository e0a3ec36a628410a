// The image scaled into the window's pixels: nearest sampling, and a changed
// part drawn alone gives the same pixels as the whole frame.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/window/scale.h"

namespace frontend {
namespace {

Image Numbered(int width, int height) {
  Image img{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint32_t(i) + 1;
  return img;
}

// The image pixel under the centre of window pixel offset x.
int Under(int x, int imageSize, int size) { return (2 * x + 1) * imageSize / (2 * size); }

struct Case {
  int imageW, imageH, windowW, windowH;
};
constexpr Case kCases[] = {
    {720, 400, 1280, 960},  // rows doubled, 720 columns to 1067
    {720, 400, 700, 300},   // smaller than the image
    {320, 200, 1280, 960},
    {1024, 768, 1280, 960},
    {640, 350, 800, 600},
};

TEST(Scale, EveryWindowPixelShowsItsNearestImagePixel) {
  for (const Case& c : kCases) {
    const Image img = Numbered(c.imageW, c.imageH);
    const Box box = FitImage(c.imageW, c.imageH, c.windowW, c.windowH);
    std::vector<uint32_t> window(size_t(c.windowW) * size_t(c.windowH), 0);
    ScaleInto(img, box, box, window.data(), c.windowW);
    for (int y = 0; y < c.windowH; ++y)
      for (int x = 0; x < c.windowW; ++x) {
        const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
        const uint32_t want =
            inside ? img.At(Under(x - box.x, c.imageW, box.width), Under(y - box.y, c.imageH, box.height)) : 0;
        ASSERT_EQ(window[size_t(y) * size_t(c.windowW) + size_t(x)], want)
            << c.imageW << "x" << c.imageH << " in " << c.windowW << "x" << c.windowH << " at " << x << "," << y;
      }
  }
}

TEST(Scale, APartIsExactlyTheWindowPixelsShowingItAndMatchesTheWholeFrame) {
  const Damage parts[] = {
      {90, 160, 99, 176},  // a cell
      {0, 0, 9, 16},       // the first
      {711, 384, 720, 400},  // the last of 720 x 400
      {27, 32, 639, 336},
      {5, 7, 6, 8},  // one pixel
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
          const int sx = Under(x - box.x, c.imageW, box.width), sy = Under(y - box.y, c.imageH, box.height);
          const bool shows = sx >= d.left && sx < d.right && sy >= d.top && sy < d.bottom;
          const bool inRect = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
          const size_t i = size_t(y) * size_t(c.windowW) + size_t(x);
          ASSERT_EQ(inRect, shows) << c.windowW << "x" << c.windowH << " part " << d.left << "," << d.top << " at "
                                   << x << "," << y;
          ASSERT_EQ(part[i], inRect ? whole[i] : 0u) << x << "," << y;
        }
    }
  }
  EXPECT_EQ(WindowPixelsOf({106, 80, 1067, 800}, 720, 400, Damage{}), Box{});
}

}  // namespace
}  // namespace frontend
