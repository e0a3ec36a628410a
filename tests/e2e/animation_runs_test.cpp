// An animation through the whole program on virtual time: the page dumped
// before and after each frame's delay holds exactly the frames as they
// should stand then, the last frame stays, and a key ends the picture.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "e2e/browser_run.h"

namespace {

using e2e::RunBrowser;
using e2e::StandardDrives;

// Colours that the DAC shows unchanged.
const std::vector<picenc::Rgb> kTable = {{0, 0, 0}, {255, 65, 0}, {0, 130, 255}, {195, 195, 65}};
constexpr int kW = 32, kH = 16;
constexpr uint8_t kBackground = 3;
constexpr int kTransparent = 0;

picenc::GifFrame Frame(int left, int top, int w, int h, uint8_t colour, int delay, int disposal) {
  picenc::GifFrame f;
  f.left = left, f.top = top, f.width = w, f.height = h;
  f.delay = delay, f.disposal = disposal;
  for (int i = 0; i < w * h; ++i) f.pixels.push_back(i % 3 == 0 ? uint8_t(kTransparent) : colour);
  f.transparent = kTransparent;
  return f;
}

// Four frames, each delay a different case: 50 hundredths (9.1 ticks), 0
// (plays as 10: 1.8 ticks), 20 and 1 (as 10).
// clang-format off
const std::vector<picenc::GifFrame> kFrames = {
    [] {
      auto f = Frame(0, 0, kW, kH, 1, 50, 1);
      f.transparent = -1;  // the whole screen in colour 1
      std::fill(f.pixels.begin(), f.pixels.end(), uint8_t(1));
      return f;
    }(),
    Frame(4, 4, 8, 8, 2, 0, 2),   // then the background
    Frame(8, 2, 10, 6, 3, 20, 3), // then what was there before
    Frame(20, 8, 40, 40, 2, 1, 0),  // reaches past the screen
};
// clang-format on

std::string Animation() {
  picenc::GifFile f;
  f.version89a = true;
  f.screenWidth = kW, f.screenHeight = kH;
  f.globalTable = kTable;
  f.background = kBackground;
  f.frames = kFrames;
  const auto bytes = picenc::EncodeGif(f);
  return std::string(bytes.begin(), bytes.end());
}

// The page of mode 13 (320 x 200) after frame n (1-based), composited by the
// rules one at a time: colour numbers, the rest of the page colour 0.
std::vector<uint8_t> Expected(int n) {
  std::vector<uint8_t> page(320 * 200, 0), before;
  for (int k = 0; k < n; ++k) {
    const auto& f = kFrames[size_t(k)];
    if (k > 0) {
      const auto& p = kFrames[size_t(k - 1)];
      for (int y = p.top; y < p.top + p.height; ++y)
        for (int x = p.left; x < p.left + p.width; ++x) {
          if (p.disposal == 2) page[size_t(y * 320 + x)] = kBackground;
          if (p.disposal == 3) page[size_t(y * 320 + x)] = before[size_t(y * 320 + x)];
        }
    }
    before = page;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const uint8_t v = f.pixels[size_t(y * f.width + x)];
        if (v != f.transparent) page[size_t((f.top + y) * 320 + f.left + x)] = v;
      }
  }
  return page;
}

// The binary PPMs that "picture -" wrote, one after another.
std::vector<std::vector<uint8_t>> Dumps(const std::string& out) {
  std::vector<std::vector<uint8_t>> dumps;
  const std::string head = "P6\n320 200\n255\n";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at)) {
    at += head.size();
    dumps.emplace_back(out.begin() + long(at), out.begin() + long(at + 320 * 200 * 3));
    at += 320 * 200 * 3;
  }
  return dumps;
}

TEST(AnimationRuns, EachDumpHoldsTheFramesDueByThenPixelByPixel) {
  // Dumps at the tick of the picture's first image, then just before and just
  // after each frame is due; long after the end the last frame stays.
  struct Dump {
    int waitBefore;
    int frame;
  };
  const Dump dumps[] = {{0, 1}, {9, 1}, {1, 2}, {0, 2}, {1, 3}, {3, 3}, {1, 4}, {200, 4}};
  std::string script = "type C:\\IMAGES\\SCANS\nkey Enter\nkey Enter\nkey Enter\nexpect-mode 13\n";
  for (const Dump& d : dumps)
    script += (d.waitBefore ? "wait " + std::to_string(d.waitBefore) + "\n" : "") + "picture -\n";
  script += "key Space\nexpect-mode 3\nexpect 8 6 \"A.GIF       \"\n";
  const auto r = RunBrowser(script, StandardDrives([](volumes::MemoryVolume& c) {
                              c.AddFile("\\IMAGES\\SCANS\\A.GIF", Animation());
                            }));
  ASSERT_EQ(r.status, 0) << r.output.substr(0, 500);
  const auto got = Dumps(r.output);
  ASSERT_EQ(got.size(), std::size(dumps));
  for (size_t i = 0; i < got.size(); ++i) {
    const auto want = Expected(dumps[i].frame);
    for (int p = 0; p < 320 * 200; ++p) {
      const picenc::Rgb c = kTable[want[size_t(p)]];
      const uint8_t* g = &got[i][size_t(p) * 3];
      ASSERT_TRUE(g[0] == c.r && g[1] == c.g && g[2] == c.b)
          << "dump " << i + 1 << " (frame " << dumps[i].frame << ") pixel " << p % 320 << "," << p / 320;
    }
  }
}

}  // namespace
