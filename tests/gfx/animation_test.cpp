// The kit playing animated GIFs while GfxWaitKey waits: frames on time,
// disposal, transparency, later colour tables, loops, and files that are
// damaged or hostile. A host on a virtual clock records each frame presented.
#include <gtest/gtest.h>

#include <algorithm>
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
  for (int i = 0; i < n; ++i) t.push_back({uint8_t(i * 255 / (n - 1)), uint8_t(i * 255 / (n - 1)), uint8_t(i * 255 / (n - 1))});
  return t;
}

picenc::GifFrame Solid(int left, int top, int w, int h, uint8_t colour, int delay = 10, int disposal = 0) {
  picenc::GifFrame f;
  f.left = left, f.top = top, f.width = w, f.height = h;
  f.pixels.assign(size_t(w) * size_t(h), colour);
  f.delay = delay, f.disposal = disposal;
  return f;
}

std::vector<uint8_t> Gif(std::vector<picenc::GifFrame> frames, int loopCount = -1, uint8_t background = 0,
                         int w = 16, int h = 8) {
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

TEST(KitAnimation, LaterColourTablesMapToTheNearestColoursOfThePagePalette) {
  // The page palette is frame 1's (16 greys); frame 2's local table lists
  // near-greys backwards, so index i is drawn as the page's grey 15 - i.
  std::vector<picenc::Rgb> backwards;
  for (int i = 15; i >= 0; --i)
    backwards.push_back({uint8_t(std::min(255, i * 17 + 3)), uint8_t(i * 17), uint8_t(std::max(0, i * 17 - 5))});
  auto later = Solid(0, 0, 16, 1, 0);
  for (int i = 0; i < 16; ++i) later.pixels[size_t(i)] = uint8_t(i);
  later.localTable = backwards;
  struct Case {
    const char* adapter;
    int16_t mode;
    uint8_t mask;
  };
  for (const Case& c : {Case{"vga", 19, 0xFF}, Case{"vga", 13, 0x0F}, Case{"cga", 4, 0x03}}) {
    SCOPED_TRACE(c.mode);
    Rig r(c.adapter, c.mode);
    const auto paletteBefore = (r.Play(Gif({Solid(0, 0, 16, 8, 1), later})), r.pc->video.Palette());
    ASSERT_EQ(r.host.shown.size(), 1u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.At(r.host.shown[0].page, i, 0), (15 - i) & c.mask) << i;
    EXPECT_EQ(r.pc->video.Palette(), paletteBefore);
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
  const std::function<void(gfx::Kit&)> ops[] = {
      [](gfx::Kit& k) { k.GfxSetMode(19); }, [](gfx::Kit& k) { k.GfxErase(); },
      [](gfx::Kit& k) { k.GfxShowPcx("NONE.PCX", 0); }, [](gfx::Kit& k) { k.GfxShowGif("NONE.GIF", 0); }};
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
    if (whole[i] == 0x2C && whole[i + 1] == 0 && whole[i + 3] == 0 && whole[i + 5] == 16 && whole[i + 7] == 8) images.push_back(i);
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
