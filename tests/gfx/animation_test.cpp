// The kit playing animated GIFs while GfxWaitKey waits: frames on time,
// disposal, transparency, later colour tables, loops, and files that are
// damaged or hostile. A host on a virtual clock records each frame presented.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "gfx/gif_animation.h"
#include "gfx/kit.h"
#include "gfx/reader.h"
#include "support.h"

namespace {

using machine::kTimerCountsPerSecond;
using machine::kTimerCountsPerTick;

// Jumps its clock to each frame's deadline; ends the wait for the key with
// one after `framesToWatch` presented frames, or as soon as the program idles
// (the animation is over).
class FrameHost : public machine::Host {
 public:
  uint64_t counts = 0;
  size_t framesToWatch = 50;
  bool keepPages = true;
  struct Shown {
    uint64_t at;
    std::vector<uint8_t> page;
  };
  std::vector<Shown> shown;
  size_t presented = 0;
  bool idled = false;

  uint32_t Ticks() override { return uint32_t(counts / kTimerCountsPerTick); }
  uint64_t TimerCounts() override { return counts; }
  void Idle(machine::Pc& pc) override {
    idled = true;
    pc.keyboard.Push({' ', 0x39});
  }
  void Sleep(machine::Pc&, uint32_t untilTick) override { counts = uint64_t(untilTick) * kTimerCountsPerTick; }
  void PresentFrame(machine::Pc& pc) override {
    ++presented;
    if (keepPages) shown.push_back({counts, pc.video.Pixels()});
  }
  void WaitForFrame(machine::Pc& pc, uint64_t deadline) override {
    if (presented >= framesToWatch) pc.keyboard.Push({' ', 0x39});
    else counts = std::max(counts, deadline);
  }
};

struct Rig {
  explicit Rig(const std::string& adapter = "vga", int16_t mode = 19) {
    machine::PcConfig config;
    config.adapter = *machine::FindAdapterProfile(adapter, 1024);
    pc = std::make_unique<machine::Pc>(config, host);
    pc->files = &files;
    kit = std::make_unique<gfx::Kit>(*pc);
    kit->GfxSetMode(mode);
  }
  // Shows the file and plays it until the key; the result of GfxShowGif.
  int16_t Play(const std::vector<uint8_t>& gif) {
    files.files["A.GIF"] = gif;
    first = {};
    const int16_t r = kit->GfxShowGif("A.GIF", 0);
    first = pc->video.Pixels();
    kit->GfxWaitKey();
    return r;
  }
  uint8_t At(const std::vector<uint8_t>& page, int x, int y) const { return page[size_t(y * 320 + x)]; }

  FrameHost host;
  gfxtest::MemoryFiles files;
  std::unique_ptr<machine::Pc> pc;
  std::unique_ptr<gfx::Kit> kit;
  std::vector<uint8_t> first;  // the page after GfxShowGif
};

std::vector<picenc::Rgb> Greys(int n) {
  std::vector<picenc::Rgb> t;
  for (int i = 0; i < n; ++i)
    t.push_back({uint8_t(i * 255 / (n - 1)), uint8_t(i * 255 / (n - 1)), uint8_t(i * 255 / (n - 1))});
  return t;
}

picenc::GifFrame Solid(int left, int top, int w, int h, uint8_t colour, int delay = 10, int disposal = 0) {
  picenc::GifFrame f;
  f.left = left, f.top = top, f.width = w, f.height = h;
  f.pixels.assign(size_t(w) * size_t(h), colour);
  f.delay = delay, f.disposal = disposal;
  return f;
}

std::vector<uint8_t> Gif(std::vector<picenc::GifFrame> frames, int loopCount = -1, uint8_t background = 0, int w = 16,
                         int h = 8) {
  picenc::GifFile f;
  f.version89a = true;
  f.screenWidth = w, f.screenHeight = h;
  f.globalTable = Greys(16);
  f.background = background;
  f.loopCount = loopCount;
  f.frames = std::move(frames);
  return picenc::EncodeGif(f);
}

TEST(KitAnimation, FramesComeAfterTheirDelaysWithZeroAndOneAsTen) {
  // Delays 50, 0, 1, 2, 7 hundredths; the last frame's delay is never waited for.
  Rig r;
  const int delays[] = {50, 0, 1, 2, 7};
  std::vector<picenc::GifFrame> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(Solid(i, 0, 1, 1, uint8_t(i + 1), delays[i]));
  r.Play(Gif(frames));
  ASSERT_EQ(r.host.shown.size(), 4u);  // the first image is drawn by GfxShowGif
  const int played[] = {50, 10, 10, 2};
  uint64_t due = 0;
  for (size_t i = 0; i < 4; ++i) {
    due += uint64_t(played[i]) * kTimerCountsPerSecond / 100;
    EXPECT_EQ(r.host.shown[i].at, due) << "frame " << i + 2;
    EXPECT_EQ(r.At(r.host.shown[i].page, int(i) + 1, 0), i + 2) << "frame " << i + 2;
  }
  EXPECT_TRUE(r.host.idled);  // over after the last frame: the key wait idles as for a still
  EXPECT_FALSE(r.kit->Playing());
  EXPECT_EQ(r.files.openHandles, 0);
}

TEST(KitAnimation, EachDisposalLeavesTheRectangleAsItAsks) {
  // Frame 1 fills the screen with 5; frame 2 (4x4 of 9 at 2,2) with the
  // disposal; frame 3 a pixel elsewhere. The rectangle of frame 2 after frame 3:
  struct Case {
    int disposal;
    uint8_t after;
  };
  const Case cases[] = {{0, 9}, {1, 9}, {2, 3}, {3, 5}, {4, 9}, {7, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("disposal " + std::to_string(c.disposal));
    Rig r;
    r.Play(Gif({Solid(0, 0, 16, 8, 5), Solid(2, 2, 4, 4, 9, 10, c.disposal), Solid(15, 7, 1, 1, 1)}, -1, 3));
    ASSERT_EQ(r.host.shown.size(), 2u);
    for (int y = 2; y < 6; ++y)
      for (int x = 2; x < 6; ++x) {
        ASSERT_EQ(r.At(r.host.shown[0].page, x, y), 9);
        ASSERT_EQ(r.At(r.host.shown[1].page, x, y), c.after) << x << "," << y;
      }
    EXPECT_EQ(r.At(r.host.shown[1].page, 6, 2), 5);
    EXPECT_EQ(r.At(r.host.shown[1].page, 15, 7), 1);
  }
}

TEST(KitAnimation, DisposalToPreviousRestoresWhatLayUnderAClippedImage) {
  // Frame 2 reaches past the page's right and bottom edges, over two colours.
  Rig r;
  r.Play(Gif({Solid(0, 0, 320, 200, 4), Solid(300, 190, 10, 10, 6), Solid(290, 180, 40, 30, 8, 10, 3),
              Solid(0, 0, 1, 1, 1)},
             -1, 0, 320, 200));
  ASSERT_EQ(r.host.shown.size(), 3u);
  EXPECT_EQ(r.At(r.host.shown[1].page, 319, 199), 8);
  EXPECT_EQ(r.host.shown[2].page, [&] {
    auto p = r.host.shown[0].page;
    p[0] = 1;
    return p;
  }());
}

TEST(KitAnimation, ImagesWithNoPixelsOnThePageChangeNothing) {
  // No width, no height, or wholly off the page, each disposed of to the
  // previous picture and to the background: nothing is saved or restored.
  Rig r;
  r.Play(Gif({Solid(0, 0, 16, 8, 5), Solid(3, 2, 0, 4, 9, 10, 3), Solid(3, 2, 4, 0, 9, 10, 2),
              Solid(400, 300, 4, 4, 7, 10, 3), Solid(0, 0, 1, 1, 1)}));
  ASSERT_EQ(r.host.shown.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.host.shown[i].page, r.first) << "frame " << i + 2;
  EXPECT_EQ(r.host.shown[3].page, [&] {
    auto p = r.first;
    p[0] = 1;
    return p;
  }());
}

TEST(KitAnimation, TransparentPixelsLeaveThePage) {
  Rig r;
  auto over = Solid(0, 0, 4, 1, 7);
  over.pixels = {7, 2, 7, 2};
  over.transparent = 2;
  r.Play(Gif({Solid(0, 0, 16, 8, 5), over}));
  ASSERT_EQ(r.host.shown.size(), 1u);
  const auto& page = r.host.shown[0].page;
  EXPECT_EQ(r.At(page, 0, 0), 7);
  EXPECT_EQ(r.At(page, 1, 0), 5);
  EXPECT_EQ(r.At(page, 2, 0), 7);
  EXPECT_EQ(r.At(page, 3, 0), 5);
}

// The colour the monitor shows for a page's pixel (the palette stays as it
// was set before the first image).
machine::Rgb Shows(const Rig& r, const std::vector<uint8_t>& page, int width, int x, int y) {
  return r.pc->video.Palette()[page[size_t(y * width + x)]];
}

// As ImageMagick writes `convert -delay 10 red.png green.png blue.png -loop 0`:
// a global table of red and white used by the first frame, and a table of
// its own on each later frame. Every frame shows in its own colour, in a
// 256-colour mode and in a 16-colour one.
TEST(KitAnimation, FramesWithTablesOfTheirOwnShowInTheirOwnColours) {
  const picenc::Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  picenc::GifFile f;
  f.version89a = true;
  f.screenWidth = 160, f.screenHeight = 100;
  f.globalTable = {red, white};
  f.loopCount = 0;
  f.frames = {Solid(0, 0, 160, 100, 0), Solid(0, 0, 160, 100, 0), Solid(0, 0, 160, 100, 0)};
  f.frames[1].localTable = {green, white};
  f.frames[2].localTable = {blue, white};
  const auto file = picenc::EncodeGif(f);
  for (int16_t mode : std::initializer_list<int16_t>{19, 18}) {
    SCOPED_TRACE(mode);
    Rig r("vga", mode);
    r.host.framesToWatch = 5;
    r.Play(file);
    const int width = r.pc->video.Graphics().width;
    const machine::Rgb want[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    EXPECT_EQ(Shows(r, r.first, width, 80, 50), want[0]);
    ASSERT_EQ(r.host.shown.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
      for (auto [x, y] : {std::pair{0, 0}, {159, 99}, {80, 50}})
        EXPECT_EQ(Shows(r, r.host.shown[k].page, width, x, y), want[(k + 1) % 3]) << "frame " << k + 2;
    // Outside the logical screen the page keeps its colour 0.
    if (mode == 18) {
      EXPECT_EQ(r.host.shown[0].page[size_t(200 * width + 300)], r.first[size_t(200 * width + 300)]);
    }
  }
}

// A later table of near-greys listed backwards beside the first image's 16
// greys: 32 colours, within the 256 of mode 19, so the page palette is their
// union and both frames are exact; the first image's colour numbers stay.
TEST(KitAnimation, TablesThatFitTogetherGiveTheirUnionAndExactFrames) {
  std::vector<picenc::Rgb> backwards;
  for (int i = 15; i >= 0; --i)
    backwards.push_back({uint8_t(std::min(255, i * 17 + 3)), uint8_t(i * 17), uint8_t(std::max(0, i * 17 - 5))});
  auto first = Solid(0, 0, 16, 8, 0);
  for (int i = 0; i < 16 * 8; ++i) first.pixels[size_t(i)] = uint8_t(i % 16);
  auto later = Solid(0, 0, 16, 1, 0);
  for (int i = 0; i < 16; ++i) later.pixels[size_t(i)] = uint8_t(i);
  later.localTable = backwards;
  Rig r("vga", 19);
  r.Play(Gif({first, later}));
  ASSERT_EQ(r.host.shown.size(), 1u);
  const auto& pal = r.pc->video.Palette();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(r.At(r.first, i, 0), i);
    const auto g = Greys(16)[size_t(i)];
    EXPECT_EQ(pal[size_t(i)], gfx::DacColour({g.r, g.g, g.b}));
    const auto b = backwards[size_t(i)];
    EXPECT_EQ(Shows(r, r.host.shown[0].page, 320, i, 0), gfx::DacColour({b.r, b.g, b.b})) << i;
    EXPECT_EQ(Shows(r, r.host.shown[0].page, 320, i, 1), gfx::DacColour({g.r, g.g, g.b})) << i;
  }
  // Only the union's 32 colours are set.
  for (int i = 32; i < 256; ++i) EXPECT_EQ(pal[size_t(i)], machine::Rgb{}) << i;
}

// Frames whose tables hold more colours together than the mode has: one
// quantised page palette, the same each time the file is shown, and every
// pixel of every frame near its own colour.
TEST(KitAnimation, TablesBeyondTheModeShareOneStableQuantisedPalette) {
  // Eight frames, each 32 x 8 with a table of 256 colours of its own: a
  // smooth ramp in a different hue a frame, 2048 colours in all.
  std::vector<picenc::GifFrame> frames;
  std::vector<std::vector<picenc::Rgb>> tables;
  for (int k = 0; k < 8; ++k) {
    auto fr = Solid(0, 0, 32, 8, 0);
    for (int i = 0; i < 256; ++i) fr.pixels[size_t(i)] = uint8_t(i);
    for (int i = 0; i < 256; ++i)
      fr.localTable.push_back(
          {uint8_t(k & 1 ? i : 255 - i), uint8_t(k & 2 ? i : (i * 3) % 256), uint8_t(k & 4 ? 255 - i : k * 30)});
    tables.push_back(fr.localTable);
    frames.push_back(fr);
  }
  struct Case {
    const char* adapter;
    int16_t mode;
    int width;
    int tolerance;  // per primary
    int mean;       // the mean error below this
  };
  for (const Case& c : {Case{"vga", 19, 320, 24, 8}, Case{"vga", 18, 640, 96, 40}}) {
    SCOPED_TRACE(c.mode);
    std::vector<std::vector<uint8_t>> pages;
    std::array<machine::Rgb, 256> palette{};
    for (int play = 0; play < 2; ++play) {
      Rig r(c.adapter, c.mode);
      r.host.framesToWatch = 7;
      r.Play(Gif(frames, -1, 0, 32, 8));
      ASSERT_EQ(r.host.shown.size(), 7u);
      if (play == 1) {
        EXPECT_EQ(r.pc->video.Palette(), palette);
        for (size_t k = 0; k < 7; ++k) EXPECT_EQ(r.host.shown[k].page, pages[k]) << "frame " << k + 2;
        continue;
      }
      palette = r.pc->video.Palette();
      long total = 0;
      for (size_t k = 0; k < 7; ++k) {
        pages.push_back(r.host.shown[k].page);
        for (int i = 0; i < 256; ++i) {
          const auto want = tables[k + 1][size_t(i)];
          const auto got = Shows(r, pages[k], c.width, i % 32, i / 32);
          const int error = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
          ASSERT_LE(error, c.tolerance) << "frame " << k + 2 << ", pixel " << i;
          total += error;
        }
      }
      EXPECT_LT(total / (7 * 256), c.mean);
    }
  }
}

// A 2 x 1 screen whose global colour 0 is red, and a first image of 1 x 1 at
// (1, 0) whose own colour 0 is blue: the pixel it leaves is red.
TEST(KitAnimation, AFirstImageWithItsOwnTableLeavesTheScreenInTheGlobalBackground) {
  picenc::GifFile f;
  f.screenWidth = 2, f.screenHeight = 1;
  f.globalTable = {{200, 0, 0}, {0, 0, 0}};
  auto fr = Solid(1, 0, 1, 1, 0);
  fr.localTable = {{0, 0, 200}, {0, 0, 0}};
  f.frames = {fr};
  for (int16_t mode : std::initializer_list<int16_t>{19, 13}) {
    Rig r("vga", mode);
    r.Play(picenc::EncodeGif(f));
    const int width = r.pc->video.Graphics().width;
    EXPECT_EQ(Shows(r, r.first, width, 0, 0), gfx::DacColour({200, 0, 0})) << mode;
    EXPECT_EQ(Shows(r, r.first, width, 1, 0), gfx::DacColour({0, 0, 200})) << mode;
  }
}

TEST(KitAnimation, LoopCountsPlayTheFramesOnceForNoneAndNPlusOneTimesForN) {
  // Two frames: one loop is frame 1 then frame 2. Each loop starts again from
  // the page before the first image (colour 0), so frame 1's corner pixel is
  // put back to 0 when frame 1 is drawn again.
  struct Case {
    int loopCount;
    size_t framesShown;  // after GfxShowGif's first image; 0 loops play forever
  };
  for (const Case& c : {Case{-1, 1}, Case{1, 3}, Case{3, 7}, Case{0, 50}}) {
    SCOPED_TRACE("loop count " + std::to_string(c.loopCount));
    Rig r;
    r.Play(Gif({Solid(0, 0, 2, 1, 5), Solid(1, 0, 1, 1, 6)}, c.loopCount));
    ASSERT_EQ(r.host.shown.size(), c.framesShown);
    for (size_t i = 0; i < r.host.shown.size(); ++i) {
      const auto& page = r.host.shown[i].page;
      EXPECT_EQ(r.At(page, 0, 0), 5);
      EXPECT_EQ(r.At(page, 1, 0), i % 2 == 0 ? 6 : 5) << "frame " << i + 2;
    }
    EXPECT_EQ(r.host.idled, c.loopCount != 0);
  }
}

TEST(KitAnimation, AStillPictureIsDrawnOnceAndTheFileClosed) {
  // One image, even with a delay and a loop count: no frames, no wake-ups.
  for (int loop : {-1, 0, 5}) {
    Rig r;
    auto still = Solid(0, 0, 16, 8, 3, 100);
    r.files.files["A.GIF"] = Gif({still}, loop);
    ASSERT_EQ(r.kit->GfxShowGif("A.GIF", 0), 0);
    EXPECT_FALSE(r.kit->Playing());
    EXPECT_EQ(r.files.openHandles, 0);
    const auto page = r.pc->video.Pixels();
    r.kit->GfxWaitKey();
    EXPECT_EQ(r.host.presented, 0u);
    EXPECT_EQ(r.pc->video.Pixels(), page);
  }
}

TEST(KitAnimation, KeysTypedBeforeTheWaitDoNotEndIt) {
  Rig r;
  r.host.framesToWatch = 3;
  r.files.files["A.GIF"] = Gif({Solid(0, 0, 1, 1, 1), Solid(0, 0, 1, 1, 2)}, 0);
  r.kit->GfxShowGif("A.GIF", 0);
  r.pc->keyboard.Push({'x', 0x2D});
  r.kit->GfxWaitKey();
  EXPECT_EQ(r.host.presented, 3u);
  EXPECT_TRUE(r.pc->keyboard.Empty());
  EXPECT_FALSE(r.kit->Playing());
  EXPECT_EQ(r.files.openHandles, 0);
}

TEST(KitAnimation, OtherOperationsEndTheAnimation) {
  const std::function<void(gfx::Kit&)> ops[] = {[](gfx::Kit& k) { k.GfxSetMode(19); },
                                                [](gfx::Kit& k) { k.GfxErase(); },
                                                [](gfx::Kit& k) { k.GfxShowPcx("NONE.PCX", 0); },
                                                [](gfx::Kit& k) { k.GfxShowGif("NONE.GIF", 0); }};
  for (const auto& op : ops) {
    Rig r;
    r.files.files["A.GIF"] = Gif({Solid(0, 0, 1, 1, 1), Solid(0, 0, 1, 1, 2)}, 0);
    r.kit->GfxShowGif("A.GIF", 0);
    ASSERT_TRUE(r.kit->Playing());
    op(*r.kit);
    EXPECT_FALSE(r.kit->Playing());
    EXPECT_EQ(r.files.openHandles, 0);
  }
}

TEST(KitAnimation, ADamagedOrCutShortFileEndsWithWhatWasDrawn) {
  const auto whole = Gif({Solid(0, 0, 16, 8, 1), Solid(0, 0, 16, 8, 2), Solid(0, 0, 16, 8, 3)}, 0);
  // The third image's descriptor starts after the second's data: find it.
  std::vector<size_t> images;
  for (size_t i = 0; i + 10 < whole.size(); ++i)
    if (whole[i] == 0x2C && whole[i + 1] == 0 && whole[i + 3] == 0 && whole[i + 5] == 16 && whole[i + 7] == 8)
      images.push_back(i);
  ASSERT_EQ(images.size(), 3u);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    size_t framesShown;
  };
  std::vector<uint8_t> badBlock = whole;
  badBlock[images[2]] = 0x99;  // neither an image, an extension nor the trailer
  const Case cases[] = {
      {"cut within the second image's data", {whole.begin(), whole.begin() + long(images[1] + 14)}, 1},
      {"cut between the second and third image", {whole.begin(), whole.begin() + long(images[2])}, 1},
      {"cut within the third image's descriptor", {whole.begin(), whole.begin() + long(images[2] + 4)}, 1},
      {"an unknown block after the second image", badBlock, 1},
      {"whole, looping for ever", whole, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.Play(c.file);
    EXPECT_EQ(r.host.shown.size(), c.framesShown);
    EXPECT_EQ(r.files.openHandles, 0);
  }
}

constexpr uint8_t kControl[] = {0x21, 0xF9};

TEST(KitAnimation, HostileFilesPlayInBoundedStepsAFrame) {
  // 100,000 one-pixel frames in a loop played once, and frames that claim
  // 65535 x 65535 (their data is a few bytes): every frame shown, in order.
  {
    Rig r;
    r.host.keepPages = false;
    r.host.framesToWatch = 200000;
    // One frame's bytes (its graphic control to its data's end) 100,000 times.
    const auto one = Gif({Solid(3, 0, 1, 1, 7, 1)}, 1);  // delay 1: plays as 10
    const auto from = std::search(one.begin(), one.end(), std::begin(kControl), std::end(kControl));
    std::vector<uint8_t> file(one.begin(), from);
    for (int i = 0; i < 100000; ++i) file.insert(file.end(), from, one.end() - 1);
    file.push_back(one.back());
    r.Play(file);
    EXPECT_EQ(r.host.presented, 2u * 100000 - 1);
    EXPECT_EQ(r.host.counts, (2u * 100000 - 1) * (10 * kTimerCountsPerSecond / 100));
  }
  {
    // 100,000 frames each with a 256-colour table of its own: the table pass
    // stops after its bound, and frames past it are mapped to the palette too.
    Rig r;
    r.host.keepPages = false;
    r.host.framesToWatch = 200000;
    auto fr = Solid(3, 0, 1, 1, 7, 1);
    fr.localTable.assign(256, {});
    const auto one = Gif({fr});
    const auto from = std::search(one.begin(), one.end(), std::begin(kControl), std::end(kControl));
    constexpr size_t kTableAt = 8 + 10;  // after the graphic control and the image descriptor
    std::vector<uint8_t> file(one.begin(), from);
    for (int i = 0; i < 100000; ++i) {
      const size_t at = file.size();
      file.insert(file.end(), from, one.end() - 1);
      for (int k = 0; k < 256; ++k) {
        uint8_t* c = &file[at + kTableAt + size_t(3 * k)];
        c[0] = uint8_t(k), c[1] = uint8_t(i), c[2] = uint8_t(i >> 8);
      }
    }
    file.push_back(one.back());
    r.Play(file);
    EXPECT_EQ(r.host.presented, 100000u - 1);
    // The last frame's colour 7 is (7, 99999 mod 256, 99999 / 256 mod 256),
    // past the table pass: it is drawn as a colour of the palette near to
    // it (as near as the nearest, but for the rounding of boxes and DAC).
    const machine::Rgb want{7, uint8_t(99999 % 256), uint8_t((99999 >> 8) % 256)};
    auto distance = [&](machine::Rgb c) {
      return std::sqrt(
          double((c.r - want.r) * (c.r - want.r) + (c.g - want.g) * (c.g - want.g) + (c.b - want.b) * (c.b - want.b)));
    };
    double nearest = 1e9;
    for (const auto& c : r.pc->video.Palette()) nearest = std::min(nearest, distance(c));
    EXPECT_LE(distance(r.pc->video.Palette()[r.At(r.pc->video.Pixels(), 3, 0)]), nearest + 12);
    EXPECT_EQ(r.files.openHandles, 0);
  }
  {
    // The huge frame's data ends within its first row: its visible part is
    // drawn (and only the page's part of it kept for disposal 3), then the end.
    Rig r;
    picenc::GifFrame huge;
    huge.width = huge.height = 65535;
    huge.disposal = 3;
    huge.pixels.assign(400, 2);
    r.Play(Gif({Solid(0, 0, 16, 8, 1), huge, Solid(0, 0, 16, 8, 3)}));
    ASSERT_EQ(r.host.shown.size(), 1u);
    EXPECT_EQ(r.At(r.host.shown[0].page, 319, 0), 2);
    EXPECT_EQ(r.At(r.host.shown[0].page, 20, 1), 0);
    EXPECT_EQ(r.files.openHandles, 0);
  }
}

}  // namespace

namespace {

TEST(GifFrame, FramesComposedInTheFilesOwnColoursWithTheDisposalsBefore) {
  // A 6 x 2 screen on background colour 3 of 16 greys. Frame 1: 2 x 2 of
  // grey 15 at the left; frame 2: 2 x 2 at (2, 0) in a local table's exact
  // red, then to the background; frame 3: a pixel at (5, 1), transparent at
  // its other pixel, with disposal 3; frame 4: a pixel at (0, 0).
  const picenc::Rgb red{201, 7, 9};
  auto second = Solid(2, 0, 2, 2, 1, 10, 2);
  second.localTable = {{0, 0, 0}, red};
  auto third = Solid(4, 1, 2, 1, 9, 10, 3);
  third.pixels = {4, 9};
  third.transparent = 4;
  const auto file = Gif({Solid(0, 0, 2, 2, 15), second, third, Solid(0, 0, 1, 1, 0)}, -1, 3, 6, 2);
  const picenc::Rgb bg{51, 51, 51}, white{255, 255, 255}, grey9{153, 153, 153}, black{0, 0, 0};
  // Each frame's pixels, row by row.
  const std::vector<std::vector<picenc::Rgb>> want = {
      {white, white, bg, bg, bg, bg, white, white, bg, bg, bg, bg},
      {white, white, red, red, bg, bg, white, white, red, red, bg, bg},
      {white, white, bg, bg, bg, bg, white, white, bg, bg, bg, grey9},
      {black, white, bg, bg, bg, bg, white, white, bg, bg, bg, bg},
  };
  for (size_t n = 1; n <= want.size(); ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    gfx::MemorySource source(file);
    gfx::Surface surface;
    std::string error;
    ASSERT_TRUE(gfx::DecodeGifFrame(source, int(n), surface, error)) << error;
    ASSERT_EQ(surface.width, 6);
    ASSERT_EQ(surface.height, 2);
    std::vector<uint8_t> rgb;
    surface.ToRgb(rgb);
    for (size_t i = 0; i < 12; ++i) {
      const auto& c = want[n - 1][i];
      EXPECT_TRUE(rgb[3 * i] == c.r && rgb[3 * i + 1] == c.g && rgb[3 * i + 2] == c.b) << "pixel " << i;
    }
  }
  gfx::MemorySource source(file);
  gfx::Surface surface;
  std::string error;
  EXPECT_FALSE(gfx::DecodeGifFrame(source, 5, surface, error));
  EXPECT_EQ(error, "the GIF file has 4 frames");
}

}  // namespace
