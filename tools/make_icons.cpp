// make_icons FOLDER SIZE...: the program's icon, a monitor showing a picture
// under a red title bar, as FOLDER/SIZExSIZE/apps/picbrowse.png for each
// size (the layout of the hicolor icon theme). Drawn from shapes in a unit
// square, each pixel the average of 8 x 8 samples, so that the small sizes
// keep their edges smooth.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picenc/png_writer.h"

namespace {

using picenc::Rgba;

struct Box {
  double left, top, right, bottom, radius;
  bool Holds(double x, double y) const {
    if (x < left || x > right || y < top || y > bottom) return false;
    // Inside the box; outside a corner's quarter circle only in the corner squares.
    const double cx = x < left + radius ? left + radius : x > right - radius ? right - radius : x;
    const double cy = y < top + radius ? top + radius : y > bottom - radius ? bottom - radius : y;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  }
};

constexpr Box kCase = {0.04, 0.05, 0.96, 0.80, 0.10};
constexpr Box kCaseFace = {0.07, 0.08, 0.93, 0.77, 0.08};
constexpr Box kBezel = {0.12, 0.13, 0.88, 0.71, 0.05};
constexpr Box kScreen = {0.15, 0.16, 0.85, 0.68, 0.03};
constexpr Box kNeck = {0.40, 0.79, 0.60, 0.89, 0.0};
constexpr Box kFoot = {0.20, 0.87, 0.80, 0.96, 0.03};
constexpr Box kFootFace = {0.22, 0.885, 0.78, 0.945, 0.02};
constexpr double kTitleBar = 0.27;  // the part of the screen's height under the red bar

Rgba Colour(int r, int g, int b) { return {uint8_t(r), uint8_t(g), uint8_t(b), 255}; }

// The picture on the screen: a plasma in rainbow colours, as in the demo's
// WELCOME.GIF, under the title bar in the browser's white on red.
Rgba ScreenAt(double x, double y) {
  const double u = (x - kScreen.left) / (kScreen.right - kScreen.left);
  const double v = (y - kScreen.top) / (kScreen.bottom - kScreen.top);
  if (v < kTitleBar) {
    const bool text = v > 0.09 && v < 0.18 && u > 0.12 && u < 0.88;
    return text ? Colour(255, 255, 255) : Colour(170, 0, 0);
  }
  const double t = std::sin(u * 7.0) + std::sin(v * 6.0 + u * 3.0) + std::sin((u + v) * 5.0);
  auto channel = [&](double phase) { return int(127.5 + 127.5 * std::sin(t * 2.1 + phase)); };
  return Colour(channel(0.0), channel(2.094), channel(4.189));
}

// The colour of one sample point; transparent outside the monitor.
Rgba SampleAt(double x, double y) {
  if (kScreen.Holds(x, y)) return ScreenAt(x, y);
  if (kBezel.Holds(x, y)) return Colour(36, 36, 40);
  if (kCaseFace.Holds(x, y)) return Colour(218, 212, 194);
  if (kCase.Holds(x, y)) return Colour(122, 118, 106);
  if (kFootFace.Holds(x, y)) return Colour(200, 194, 176);
  if (kFoot.Holds(x, y) || kNeck.Holds(x, y)) return Colour(122, 118, 106);
  return {};
}

std::vector<Rgba> Draw(int size) {
  constexpr int kSamples = 8;
  std::vector<Rgba> pixels(size_t(size) * size_t(size));
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      // Colours averaged weighted by their alpha, so the edge takes no dark fringe.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgba s = SampleAt((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size);
          r += s.r * s.a, g += s.g * s.a, b += s.b * s.a, a += s.a;
        }
      Rgba& p = pixels[size_t(py) * size_t(size) + size_t(px)];
      if (a > 0)
        p = {uint8_t(std::lround(r / a)), uint8_t(std::lround(g / a)), uint8_t(std::lround(b / a)),
             uint8_t(std::lround(a / (kSamples * kSamples)))};
    }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  auto usage = [] {
    std::fprintf(stderr, "usage: make_icons FOLDER SIZE...\n");
    return 2;
  };
  if (argc < 3 || argv[1][0] == '-') return usage();
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (!*argv[i] || *end || size < 8 || size > 1024) return usage();
    sizes.push_back(int(size));
  }
  for (int size : sizes) {
    const std::string side = std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / (side + "x" + side) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / "picbrowse.png").string();
    if (ec || !picenc::WritePng(path, size, size, Draw(size))) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
