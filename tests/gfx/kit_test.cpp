#include <gtest/gtest.h>

#include <cstring>

#include "gfx/kit.h"
#include "gfx/palette.h"
#include "machine/bios_data.h"
#include "support.h"

namespace {

using gfxtest::TestPc;

std::string ModesOf(gfx::Kit& kit, int16_t pages = 0) {
  std::string s;
  for (int16_t m = -2; m <= 31; ++m)
    if (kit.GfxTestMode(m, pages)) s += std::to_string(m) + " ";
  if (kit.GfxTestMode(99, pages)) s += "99";
  return s;
}

TEST(KitModes, EachAdapterHasItsModesMemoryAndAutomaticMode) {
  struct Case {
    const char* adapter;
    int memory;
    const char* modes;
    const char* modesAfterSvgaInit;
    int16_t videoMemory;
    int16_t autoMode;
  };
  const Case cases[] = {
      {"mda", 1024, "7 ", "7 ", 0, 7},
      {"hercules", 1024, "7 11 12 ", "7 11 12 ", 0, 11},
      {"cga", 1024, "0 1 2 3 4 5 6 ", "0 1 2 3 4 5 6 ", 0, 4},
      {"tandy", 1024, "0 1 2 3 4 5 6 8 9 10 ", "0 1 2 3 4 5 6 8 9 10 ", 0, 9},
      {"ega-mono", 1024, "7 15 ", "7 15 ", 0, 15},
      {"ega", 1024, "0 1 2 3 4 5 6 13 14 16 ", "0 1 2 3 4 5 6 13 14 16 ", 0, 16},
      {"mcga", 1024, "0 1 2 3 4 5 6 17 19 ", "0 1 2 3 4 5 6 17 19 ", 256, 19},
      {"vga", 1024, "0 1 2 3 4 5 6 7 13 14 15 16 17 18 19 20 21 22 23 ",
       "0 1 2 3 4 5 6 7 13 14 15 16 17 18 19 20 21 22 23 ", 256, 23},
      {"svga", 1024, "0 1 2 3 4 5 6 7 13 14 15 16 17 18 19 20 21 22 23 ",
       "0 1 2 3 4 5 6 7 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 ", 1024, 27},
      {"svga", 512, "0 1 2 3 4 5 6 7 13 14 15 16 17 18 19 20 21 22 23 ",
       "0 1 2 3 4 5 6 7 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 ", 512, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.memory));
    TestPc t(c.adapter, c.memory);
    gfx::Kit kit(*t.pc);
    EXPECT_EQ(ModesOf(kit), c.modes);
    // Before the chipset is found an SVGA is its VGA.
    if (std::string(c.adapter) == "svga") {
      EXPECT_EQ(kit.GfxAutoMode(), 23);
    }
    EXPECT_EQ(kit.GfxSvgaInit(0), std::string(c.adapter) == "svga" ? 1 : 0);
    EXPECT_EQ(ModesOf(kit), c.modesAfterSvgaInit);
    EXPECT_EQ(kit.GfxVideoMemory(), c.videoMemory);
    EXPECT_EQ(kit.GfxAutoMode(), c.autoMode);
  }
}

TEST(KitModes, PagesMustFitInVideoMemory) {
  TestPc t("svga", 512);
  gfx::Kit kit(*t.pc);
  EXPECT_EQ(kit.GfxVideoMemory(), 256);  // the VGA's until the chipset is found
  kit.GfxSvgaInit(0);
  EXPECT_EQ(kit.GfxTestMode(27, 0), 1);
  EXPECT_EQ(kit.GfxTestMode(27, 1), 0);  // 768 KB a page
  EXPECT_EQ(kit.GfxTestMode(26, 1), 1);
  EXPECT_EQ(kit.GfxTestMode(26, 2), 0);
  EXPECT_EQ(kit.GfxTestMode(29, 1), 1);  // 16 colours: 384 KB
  EXPECT_EQ(kit.GfxTestMode(19, 8), 1);
  EXPECT_EQ(kit.GfxTestMode(19, 9), 0);
  TestPc cga("cga");
  gfx::Kit cgaKit(*cga.pc);
  EXPECT_EQ(cgaKit.GfxTestMode(4, 1), 1);
  EXPECT_EQ(cgaKit.GfxTestMode(4, 2), 0);
  EXPECT_EQ(cgaKit.GfxTestMode(3, 4), 1);
}

TEST(KitModes, SetModeMakesThePageOfTheMode) {
  TestPc t("svga", 512);
  gfx::Kit kit(*t.pc);
  EXPECT_EQ(kit.GfxGetMode(), 3);
  kit.GfxSetMode(27);  // not yet: SVGA support not started
  EXPECT_EQ(kit.GfxGetMode(), 3);
  kit.GfxSvgaInit(0);
  kit.GfxSetMode(27);
  EXPECT_EQ(kit.GfxGetMode(), 27);
  const auto& g = t.pc->video.Graphics();
  EXPECT_EQ(g.width, 1024);
  EXPECT_EQ(g.height, 768);
  EXPECT_EQ(g.colours, 256);
  EXPECT_EQ(g.visibleRows, 512);
  EXPECT_FALSE(t.pc->video.InTextMode());
  kit.GfxSetMode(18);
  EXPECT_EQ(t.pc->video.Graphics().visibleRows, 480);
  EXPECT_EQ(t.pc->video.Graphics().colours, 16);
  kit.GfxSetMode(1);
  EXPECT_TRUE(t.pc->video.InTextMode());
  EXPECT_EQ(t.pc->video.GetCurrentMode().columns, 40);
  kit.GfxSetMode(30);
  kit.GfxSetMode(-1);
  kit.GfxSetMode(8);  // Tandy only
  EXPECT_EQ(kit.GfxGetMode(), 1);
}

TEST(KitWaits, WaitKeyDropsTypedKeysAndTakesOneNew) {
  TestPc t;
  gfx::Kit kit(*t.pc);
  t.pc->keyboard.Push({'a', 0x1E});
  t.pc->keyboard.Push({'b', 0x30});
  t.host.keysOnIdle = {{'c', 0x2E}, {'d', 0x20}};
  kit.GfxWaitKey();
  EXPECT_TRUE(t.pc->keyboard.Empty());
  ASSERT_EQ(t.host.keysOnIdle.size(), 1u);  // only 'c' was taken
  const uint32_t before = t.host.ticks;
  kit.GfxWaitTicks(40);
  EXPECT_EQ(t.host.ticks, before + 40);
  kit.GfxWaitTicks(0);
  kit.GfxWaitTicks(-5);
  EXPECT_EQ(t.host.ticks, before + 40);
}

TEST(KitErase, TextPageGetsGreyBlanksGraphicsColourZero) {
  for (int16_t mode : std::initializer_list<int16_t>{1, 3}) {
    TestPc t;
    gfx::Kit kit(*t.pc);
    kit.GfxSetMode(mode);
    const uint16_t seg = t.pc->video.ActivePageSegment();
    const int columns = mode == 1 ? 40 : 80;
    for (int i = 0; i < 80 * 26; ++i) t.pc->memory.Write16(seg, uint16_t(2 * i), 0x4F41);
    kit.GfxErase();
    for (int i = 0; i < columns * 25; ++i) ASSERT_EQ(t.pc->memory.Read16(seg, uint16_t(2 * i)), 0x0720) << i;
    EXPECT_EQ(t.pc->memory.Read16(seg, uint16_t(2 * columns * 25)), 0x4F41);
  }
  TestPc t;
  gfx::Kit kit(*t.pc);
  kit.GfxSetMode(19);
  std::fill(t.pc->video.Pixels().begin(), t.pc->video.Pixels().end(), 9);
  kit.GfxErase();
  for (uint8_t p : t.pc->video.Pixels()) ASSERT_EQ(p, 0);
}

std::vector<uint8_t> PcxHeader(int bpp, int planes, int w, int h, int first = 10) {
  std::vector<uint8_t> hdr(128, 0);
  hdr[0] = uint8_t(first), hdr[1] = 5, hdr[2] = 1, hdr[3] = uint8_t(bpp);
  hdr[8] = uint8_t(w - 1), hdr[9] = uint8_t((w - 1) >> 8);
  hdr[10] = uint8_t(h - 1), hdr[11] = uint8_t((h - 1) >> 8);
  hdr[65] = uint8_t(planes);
  hdr[66] = uint8_t((w * bpp + 7) / 8);
  return hdr;
}

TEST(KitPcxMode, SmallestModeOfTheClassThatHoldsThePicture) {
  struct Case {
    const char* adapter;
    int memory;
    int bpp, planes, w, h;
    int16_t mode;
  };
  // clang-format off
  const Case cases[] = {
      {"svga", 1024, 8, 1, 320, 200, 19},  {"svga", 1024, 8, 1, 320, 240, 22},
      {"svga", 1024, 8, 1, 321, 200, 24},  {"svga", 1024, 8, 1, 640, 480, 25},
      {"svga", 1024, 8, 1, 1024, 768, 27}, {"svga", 1024, 8, 1, 2000, 2000, 27},
      {"svga", 512, 8, 1, 1024, 768, 26},  // the largest page that fits
      {"vga", 1024, 8, 1, 640, 480, 23},   // the largest the VGA has
      {"vga", 1024, 1, 4, 640, 480, 18},   {"vga", 1024, 1, 4, 320, 200, 13},
      {"vga", 1024, 4, 1, 640, 350, 16},   {"vga", 1024, 1, 3, 100, 100, 13},
      {"vga", 1024, 1, 1, 640, 200, 6},    {"vga", 1024, 1, 1, 640, 201, 15}, {"vga", 1024, 1, 1, 640, 351, 17},
      {"vga", 1024, 2, 1, 320, 200, 4},    {"vga", 1024, 1, 2, 320, 200, 4},
      {"tandy", 1024, 1, 4, 160, 200, 8},  {"tandy", 1024, 1, 4, 161, 200, 9},
      {"tandy", 1024, 2, 1, 640, 200, 10}, {"hercules", 1024, 1, 1, 700, 300, 11},
      {"ega-mono", 1024, 1, 1, 640, 350, 15}, {"mcga", 1024, 8, 1, 320, 200, 19},
      {"cga", 1024, 8, 1, 320, 200, -2},   {"ega", 1024, 8, 1, 320, 200, -2},
      {"mda", 1024, 1, 1, 100, 100, -2},
      // Colour: as 256 colours, else the richest 16-colour mode.
      {"vga", 1024, 8, 3, 320, 200, 19},   {"svga", 1024, 8, 3, 1024, 768, 27}, {"svga", 1024, 8, 3, 640, 400, 24},
      {"svga", 512, 8, 3, 1024, 768, 26},  {"vga", 1024, 8, 3, 1600, 1200, 23}, {"mcga", 1024, 8, 3, 640, 480, 19},
      {"ega", 1024, 8, 3, 320, 200, 16},   {"tandy", 1024, 8, 3, 100, 100, 9},  {"cga", 1024, 8, 3, 320, 200, -2},
      {"hercules", 1024, 8, 3, 320, 200, -2},
      {"vga", 1024, 3, 1, 320, 200, -2},   {"vga", 1024, 16, 1, 320, 200, -2},
      {"vga", 1024, 1, 5, 320, 200, -2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.bpp) + "x" + std::to_string(c.planes) + " " +
                 std::to_string(c.w) + "x" + std::to_string(c.h));
    TestPc t(c.adapter, c.memory);
    gfx::Kit kit(*t.pc);
    kit.GfxSvgaInit(0);
    EXPECT_EQ(kit.GfxPcxMode(PcxHeader(c.bpp, c.planes, c.w, c.h).data()), c.mode);
  }
  TestPc t;
  gfx::Kit kit(*t.pc);
  EXPECT_EQ(kit.GfxPcxMode(PcxHeader(8, 1, 320, 200, 11).data()), -1);
  std::vector<uint8_t> zeros(128, 0);
  EXPECT_EQ(kit.GfxPcxMode(zeros.data()), -1);
  // Xmax below Xmin: an empty picture fits the smallest mode.
  auto backwards = PcxHeader(8, 1, 320, 200);
  backwards[4] = 100, backwards[8] = 10, backwards[9] = 0;
  EXPECT_EQ(kit.GfxPcxMode(backwards.data()), 19);
}

TEST(KitPcxHeader, CopiesTheHeaderOrSaysWhyNot) {
  TestPc t;
  gfx::Kit kit(*t.pc);
  auto good = PcxHeader(8, 1, 10, 10);
  good.resize(300, 0);
  t.files.files["C:\\GOOD.PCX"] = good;
  t.files.files["C:\\BAD.PCX"] = std::vector<uint8_t>(200, 7);
  t.files.files["C:\\SHORT.PCX"] = std::vector<uint8_t>(100, 10);
  uint8_t buffer[128];
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(kit.GfxPcxHeader("C:\\GOOD.PCX   ", buffer), 0);
  EXPECT_EQ(0, std::memcmp(buffer, good.data(), 128));
  EXPECT_EQ(kit.GfxPcxHeader("C:\\BAD.PCX", buffer), -2);
  EXPECT_EQ(buffer[0], 7);
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(kit.GfxPcxHeader("C:\\SHORT.PCX", buffer), -2);
  EXPECT_EQ(buffer[0], 0);  // left as it was
  EXPECT_EQ(kit.GfxPcxHeader("C:\\NONE.PCX", buffer), -1);
  EXPECT_EQ(t.files.openHandles, 0);
  t.pc->files = nullptr;
  EXPECT_EQ(kit.GfxPcxHeader("C:\\GOOD.PCX", buffer), -1);
}

}  // namespace
