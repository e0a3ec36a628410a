/*
 * Builds a small emulated PC with its mouse driver and drives the mouse and keyboard-stuffing
 * services on it. A service's effect is read back from the emulated driver, the BIOS keyboard
 * buffer or the host's idle count, not from drawn output. MouseInit runs while the Kit is built,
 * so the calls in a test already know whether a mouse is there.
 */
#include <gtest/gtest.h>

#include "machine/bios_data.h"
#include "support/fake_host.h"
#include "textui/mouse_keys.h"

namespace {

using machine::PcConfig;
using testing_support::TestPc;
using textui::MouseKeys;
using textui::Screen;
namespace bda = machine::bda;

// Members initialise in declared order: screen and mk are built from t.pc, so t must stay first.
// MouseInit runs in the constructor body, after present has been set to 0, so its answer is not
// overwritten.
struct Kit {
  explicit Kit(PcConfig config = {}) : t(config), screen(t.pc), mk(t.pc, screen) { mk.MouseInit(present); }
  TestPc t;
  Screen screen;
  MouseKeys mk;
  int16_t present = 0;
};

TEST(MouseKeys, PointerMasks) {
  struct Case {
    int16_t fg, bg;
    uint16_t screen, cursor;
  };
  // The high byte of each mask acts on the attribute. A value of -1 keeps that half of the cell
  // and -2 inverts it. Only 4 bits of foreground and 3 of background count, so {0x10F, 0x0F} gives
  // 0x7F.
  const Case cases[] = {{-2, -2, 0x77FF, 0x7700}, {-1, -1, 0xFFFF, 0x0000}, {15, -1, 0xF0FF, 0x0F00},
                        {-1, 4, 0x0FFF, 0x4000},  {14, 1, 0x00FF, 0x1E00},  {0x10F, 0x0F, 0x00FF, 0x7F00}};
  Kit k;
  for (const auto& c : cases) {
    k.mk.MouseCursor(c.fg, c.bg);
    EXPECT_EQ(k.t.pc.mouse.ScreenMask(), c.screen) << c.fg << "," << c.bg;
    EXPECT_EQ(k.t.pc.mouse.CursorMask(), c.cursor) << c.fg << "," << c.bg;
  }
}

TEST(MouseKeys, AreaInDriverUnits) {
  Kit k;
  EXPECT_EQ(k.present, -1);
  EXPECT_EQ(k.mk.mousePresent, 0xFF);
  // Cells are 1-based and 8 units wide: column 10 gives (10-1)*8 = 72 and row 21 gives 160. With
  // 40 columns a cell is 16 units wide, so column 40 gives 39*16 = 624.
  k.mk.MouseArea(8, 10, 21, 74);
  auto& m = k.t.pc.mouse;
  EXPECT_EQ(m.MinX(), 72);
  EXPECT_EQ(m.MaxX(), 584);
  EXPECT_EQ(m.MinY(), 56);
  EXPECT_EQ(m.MaxY(), 160);

  k.t.pc.video.SetTextMode(1);
  k.mk.MouseArea(1, 1, 25, 40);
  EXPECT_EQ(m.MinX(), 0);
  EXPECT_EQ(m.MaxX(), 624);
}

TEST(MouseKeys, SevenUnitRowsOnlyWithAllFourConditions) {
  // The DOS major version is the low byte of dos. The area always ends at row 50, so maxY is 49*7
  // = 343 or 49*8 = 392.
  struct Case {
    const char* adapter;
    uint16_t dos;
    uint8_t rowsMinusOne;
    int16_t maxY;
  };
  // clang-format off
  const Case cases[] = {
      {"vga", 0x000A, 49, 343},  // 50 rows, EGA-class BIOS, colour, DOS major 10
      {"vga", 0x000A, 42, 392},  // 43 rows: 8 units a row
      {"vga", 0x1606, 49, 392},  // DOS 6
      {"mcga", 0x000A, 49, 392}, // no EGA information service
  };
  // clang-format on
  for (const auto& c : cases) {
    PcConfig config;
    config.adapter = *machine::FindAdapterProfile(c.adapter);
    config.dosVersion = c.dos;
    Kit k(config);
    k.t.pc.memory.Write8(bda::kSegment, bda::kRowsMinusOne, c.rowsMinusOne);
    k.mk.MouseArea(1, 1, 50, 80);
    EXPECT_EQ(k.t.pc.mouse.MaxY(), c.maxY) << c.adapter << " " << c.dos << " " << int(c.rowsMinusOne);
  }
}

TEST(MouseKeys, WithoutAMouseEveryServiceDoesNothing) {
  PcConfig config;
  config.mouse = false;
  Kit k(config);
  EXPECT_EQ(k.present, 0);
  EXPECT_EQ(k.mk.mousePresent, 0);
  k.mk.MouseShow();
  k.mk.MouseCursor(-1, -1);
  k.mk.MouseArea(8, 10, 21, 74);
  k.mk.MouseWaitRelease();
  EXPECT_FALSE(k.t.pc.mouse.PointerVisible());
  // MouseCursor(-1, -1) would have set 0xFFFF, so 0x77FF shows the driver's mask was left alone.
  EXPECT_EQ(k.t.pc.mouse.ScreenMask(), 0x77FF);
  EXPECT_EQ(k.t.host.idles, 0u);
}

TEST(MouseKeys, ShowAndHidePair) {
  Kit k;
  k.mk.MouseShow();
  EXPECT_TRUE(k.t.pc.mouse.PointerVisible());
  k.mk.MouseHide();
  EXPECT_FALSE(k.t.pc.mouse.PointerVisible());
  k.mk.MouseShow();
  EXPECT_TRUE(k.t.pc.mouse.PointerVisible());
}

TEST(MouseKeys, WaitReleaseReturnsOnceAllButtonsAreUp) {
  Kit k;
  k.t.pc.mouse.HostSetButtons(machine::kButtonLeft | machine::kButtonRight);
  // Each scripted step is taken when the program idles. The first still holds the right button, so
  // the wait must go on to the second.
  k.t.host.Mouse(0, 0, machine::kButtonRight);
  k.t.host.Mouse(0, 0, 0);
  k.mk.MouseWaitRelease();
  EXPECT_EQ(k.t.host.idles, 2u);
}

TEST(StuffKeys, ReplacesTheBufferContents) {
  struct Case {
    std::string keys;
    std::vector<uint16_t> words;
    uint16_t tail;
  };
  // A zero byte makes the next byte a scan code, stored in the high half of the word. The tail is
  // 0x1E plus two bytes a key, so 15 keys end at 0x3C.
  const Case cases[] = {
      {std::string("\0\x51", 2), {0x5100}, 0x20},
      {"AB", {0x0041, 0x0042}, 0x22},
      {std::string("x\0\x49y", 4), {0x0078, 0x4900, 0x0079}, 0x24},
      {std::string(20, 'k'), std::vector<uint16_t>(15, 0x006B), 0x3C},  // at most 15 fit
      {std::string("z\0", 2), {0x007A}, 0x20},                          // a dangling zero is dropped
  };
  for (const auto& c : cases) {
    Kit k;
    k.t.pc.keyboard.Push({'q', 0x10});
    k.t.pc.keyboard.Push({'q', 0x10});
    k.mk.StuffKeys(c.keys);
    auto& m = k.t.pc.memory;
    // Head and tail are read before the Pop loop, which consumes the keys.
    EXPECT_EQ(m.Read16(bda::kSegment, bda::kKeyboardHead), 0x1E);
    EXPECT_EQ(m.Read16(bda::kSegment, bda::kKeyboardTail), c.tail);
    std::vector<uint16_t> got;
    while (auto key = k.t.pc.keyboard.Pop()) got.push_back(key->Word());
    EXPECT_EQ(got, c.words);
    EXPECT_TRUE(k.t.pc.ports.InterruptsEnabled());
  }
}

TEST(StuffKeys, EmptyLeavesWaitingKeys) {
  Kit k;
  k.t.pc.keyboard.Push({'q', 0x10});
  k.mk.StuffKeys("");
  EXPECT_EQ(k.t.pc.keyboard.Count(), 1);
}

}  // namespace
