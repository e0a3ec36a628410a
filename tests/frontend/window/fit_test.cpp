// Where the screen image stands in the window.
#include <gtest/gtest.h>

#include "frontend/common/fit.h"

namespace frontend {
namespace {

TEST(Fit, FourThreeWithWholeRowMultiplesLetterboxedInBlack) {
  const struct {
    int imageW, imageH, windowW, windowH;
    Box want;
    // clang-format off
  } cases[] = {
      {640, 480, 1280, 960, {0, 0, 1280, 960}},     // twice, exactly
      {720, 400, 1280, 960, {106, 80, 1067, 800}},   // rows doubled, 4:3 across
      {320, 200, 1280, 960, {106, 80, 1067, 800}},   // rows four times
      {1024, 768, 1280, 960, {128, 96, 1024, 768}},  // once: twice does not fit
      {720, 400, 1920, 1080, {426, 140, 1067, 800}}, // a wide screen
      {720, 400, 700, 300, {150, 0, 400, 300}},      // smaller than the image: the whole 4:3 area
      {640, 350, 800, 600, {166, 125, 467, 350}},
  };
  // clang-format on
  for (const auto& c : cases) {
    const Box b = FitImage(c.imageW, c.imageH, c.windowW, c.windowH);
    EXPECT_EQ(b, c.want) << c.imageW << "x" << c.imageH << " in " << c.windowW << "x" << c.windowH << ": " << b.x << ","
                         << b.y << " " << b.width << "x" << b.height;
    EXPECT_LE(b.x + b.width, c.windowW);
    EXPECT_LE(b.y + b.height, c.windowH);
  }
  int w, h;
  StartSize(3840, 2160, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1280, 960));
  StartSize(1024, 700, w, h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(933, 700));
}

}  // namespace
}  // namespace frontend
