/*
 * Checks the parts of the emulated PC around DOS: keyboard buffer, clock, installed routines,
 * mouse and video. Much of their state lies in the BIOS data area, so the tests compare the
 * answers of the methods with the raw words in memory, or write those words themselves. Time and
 * input come from the fake host, whose ticks stand still until a test or a sleep moves them and
 * whose queued steps run one per idle.
 */
#include <gtest/gtest.h>

#include "machine/bios_data.h"
#include "support/fake_host.h"

namespace {

using machine::FarPtr;
using machine::FindAdapterProfile;
using machine::GraphicsModeInfo;
using machine::Keystroke;
using machine::kMouseVector;
using machine::kRoutineSegment;
using machine::kTicksPerDay;
using machine::MouseDriver;
using machine::Pc;
using machine::PcConfig;
using machine::Regs;
namespace bda = machine::bda;
using testing_support::TestPc;

TEST(KeyboardBuffer, KeysLiveInTheDataAreaSlots) {
  TestPc t;
  auto& m = t.pc.memory;
  EXPECT_TRUE(t.pc.keyboard.Push({'A', 0x1E}));
  EXPECT_EQ(m.Read16(bda::kSegment, bda::kKeyboardHead), 0x1E);
  EXPECT_EQ(m.Read16(bda::kSegment, bda::kKeyboardTail), 0x20);
  // The scan code is in the high byte and the character in the low one. The slot takes two bytes,
  // which is why the tail moved from 0x1E to 0x20.
  EXPECT_EQ(m.Read16(bda::kSegment, 0x1E), 0x1E41);
  EXPECT_EQ(t.pc.keyboard.Pop(), (Keystroke{'A', 0x1E}));
  EXPECT_TRUE(t.pc.keyboard.Empty());
}

TEST(KeyboardBuffer, HoldsFifteenKeysAndWrapsAround) {
  TestPc t;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(t.pc.keyboard.Push({uint8_t('a' + i), 0})) << i;
  EXPECT_FALSE(t.pc.keyboard.Push({'z', 0}));  // head == tail would mean empty
  EXPECT_EQ(t.pc.keyboard.Count(), 15);
  // Each round frees one slot and fills another, so 40 rounds carry head and tail around the 16
  // slots more than twice.
  for (int round = 0; round < 40; ++round) {
    auto k = t.pc.keyboard.Pop();
    ASSERT_TRUE(k);
    EXPECT_TRUE(t.pc.keyboard.Push(*k));
  }
  EXPECT_EQ(t.pc.keyboard.Count(), 15);
}

TEST(KeyboardBuffer, HeadAndTailOutsideTheBufferAreTakenAsEmpty) {
  TestPc t;
  t.pc.memory.Write16(bda::kSegment, bda::kKeyboardHead, 0x1234);
  t.pc.memory.Write16(bda::kSegment, bda::kKeyboardTail, 0x0001);
  EXPECT_TRUE(t.pc.keyboard.Empty());
  // The push has to bring both pointers back into the buffer; otherwise the key would be written
  // to a stray address.
  EXPECT_TRUE(t.pc.keyboard.Push({'x', 0x2D}));
  EXPECT_EQ(t.pc.keyboard.Pop()->character, 'x');
}

TEST(Pc, ReadKeyIdlesUntilAKeyComes) {
  TestPc t;
  // The first idle runs this empty step and brings no key, so ReadKey has to idle again; the
  // second delivers Enter.
  t.host.Then([](Pc&) {});
  t.host.Key(0x0D, 0x1C);
  EXPECT_EQ(t.pc.ReadKey(), (Keystroke{0x0D, 0x1C}));
  EXPECT_EQ(t.host.idles, 2u);
}

TEST(Pc, TickCountFollowsTheHostClockAndWrapsAtMidnight) {
  PcConfig config;
  config.startTick = kTicksPerDay - 2;
  TestPc t(config);
  EXPECT_EQ(t.pc.TickCount(), kTicksPerDay - 2);
  t.host.now = 5;
  // Two ticks before midnight plus five gives 3 of the new day. The check below shows that the
  // call also stores the count in the data area.
  EXPECT_EQ(t.pc.TickCount(), 3u);
  EXPECT_EQ(t.pc.memory.Read32(bda::kSegment, bda::kTimerTicks), 3u);
}

TEST(Pc, WaitTicksSleepsTheGivenTicks) {
  TestPc t;
  t.host.now = 100;
  t.pc.WaitTicks(20);
  EXPECT_EQ(t.host.now, 120u);
  t.pc.WaitTicks(0);
  // Zero and negative waits must return at once; taken as unsigned, -5 would be a very long sleep.
  t.pc.WaitTicks(-5);
  EXPECT_EQ(t.host.now, 120u);
}

TEST(Pc, MouseVectorIsSetOnlyWithAMouse) {
  TestPc with;
  EXPECT_NE(GetVector(with.pc.memory, kMouseVector).segment, 0);
  PcConfig config;
  config.mouse = false;
  TestPc without(config);
  EXPECT_EQ(GetVector(without.pc.memory, kMouseVector).segment, 0);
}

TEST(Pc, RoutinesAreFoundThroughTheirAddress) {
  TestPc t;
  int called = 0;
  FarPtr p = t.pc.InstallRoutine([&](Regs& r) {
    ++called;
    r.SetAl(3);
  });
  Regs regs;
  EXPECT_TRUE(t.pc.CallFar(p, regs));
  EXPECT_EQ(regs.Al(), 3);
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(t.pc.CallFar({0x1234, 0}, regs));
  // An address in the routine segment is not enough: the offset has to be that of an installed
  // routine.
  EXPECT_FALSE(t.pc.CallFar({kRoutineSegment, uint16_t(p.offset + 16)}, regs));
}

TEST(Mouse, ResetHidesCentresAndCountsShowAndHide) {
  MouseDriver mouse(true);
  int16_t buttons = 0;
  EXPECT_EQ(mouse.Reset(buttons), -1);
  EXPECT_FALSE(mouse.PointerVisible());
  mouse.Show();
  EXPECT_TRUE(mouse.PointerVisible());
  mouse.Show();  // the counter never goes above 0
  // One Hide is enough after two Shows, since the second Show did not count.
  mouse.Hide();
  EXPECT_FALSE(mouse.PointerVisible());
  mouse.Show();
  EXPECT_TRUE(mouse.PointerVisible());
}

TEST(Mouse, PositionIsClampedIntoTheRange) {
  MouseDriver mouse(true);
  int16_t buttons;
  mouse.Reset(buttons);
  mouse.SetHorizontalRange(584, 72);  // swapped ends are put right
  mouse.SetVerticalRange(56, 160);
  // Reset put the pointer at 320, which lies within 72 to 584, so setting the range does not move
  // it.
  EXPECT_EQ(mouse.X(), 320);
  mouse.HostMoveTo(0, 1000);
  EXPECT_EQ(mouse.X(), 72);
  EXPECT_EQ(mouse.Y(), 160);
  // Host movement alone does not count as taken; the flag is set once the program asks for the
  // state.
  EXPECT_FALSE(mouse.StateTaken());
  auto s = mouse.GetState();
  EXPECT_EQ(s.x, 72);
  EXPECT_TRUE(mouse.StateTaken());
}

TEST(Mouse, WithoutADriverNothingAnswers) {
  MouseDriver mouse(false);
  int16_t buttons = 9;
  EXPECT_EQ(mouse.Reset(buttons), 0);
  mouse.Show();
  mouse.HostSetButtons(1);
  EXPECT_FALSE(mouse.PointerVisible());
  EXPECT_EQ(mouse.GetState().buttons, 0);
}

TEST(Video, TextModesSetTheDataAreaAndClearTheBuffer) {
  struct Case {
    const char* adapter;
    uint8_t mode;
    uint16_t columns, regen, crtc, segment;
  };
  const Case cases[] = {
      {"vga", 3, 80, 0x1000, 0x3D4, 0xB800},
      {"vga", 1, 40, 0x0800, 0x3D4, 0xB800},
      {"mda", 7, 80, 0x1000, 0x3B4, 0xB000},
  };
  for (const auto& c : cases) {
    PcConfig config;
    config.adapter = *FindAdapterProfile(c.adapter);
    TestPc t(config);
    // A stale character that the mode change must replace with 0x0720, a blank in attribute 7.
    t.pc.memory.Write16(c.segment, 10, 0x4F41);
    ASSERT_TRUE(t.pc.video.SetTextMode(c.mode)) << c.adapter;
    auto& m = t.pc.memory;
    EXPECT_EQ(t.pc.video.GetCurrentMode().mode, c.mode);
    EXPECT_EQ(t.pc.video.GetCurrentMode().columns, c.columns) << c.adapter << int(c.mode);
    EXPECT_EQ(m.Read16(bda::kSegment, bda::kRegenSize), c.regen);
    EXPECT_EQ(m.Read16(bda::kSegment, bda::kCrtcPort), c.crtc);
    EXPECT_EQ(t.pc.video.TextSegment(), c.segment);
    EXPECT_EQ(m.Read16(c.segment, 10), 0x0720);
  }
}

TEST(Video, GraphicsPageRendersInTheModesColours) {
  TestPc t;
  GraphicsModeInfo info;
  info.kitMode = 18;
  info.width = 4;
  info.height = 2;
  info.colours = 16;
  info.visibleRows = 1;  // only the first row fits in video memory
  t.pc.video.SetGraphicsMode(info);
  t.pc.video.Palette()[1] = {10, 20, 30};
  // 0x11 & 0x0F is 1, so the first pixel takes palette entry 1. The second row uses that entry
  // throughout, so it would show up if it were drawn.
  t.pc.video.Pixels() = {0x11, 0, 0, 0, 1, 1, 1, 1};  // 0x11 keeps only its low 4 bits
  std::vector<uint8_t> rgb;
  t.pc.video.RenderRgb(rgb);
  // 4 by 2 pixels at three bytes each; the hidden row still takes its place, and byte 12 is its
  // first.
  ASSERT_EQ(rgb.size(), 24u);
  EXPECT_EQ(rgb[0], 10);
  EXPECT_EQ(rgb[2], 30);
  EXPECT_EQ(rgb[12], 0);  // second row is past the visible rows
  EXPECT_FALSE(t.pc.video.InTextMode());
  EXPECT_EQ(t.pc.video.KitMode(), 18);
}

}  // namespace
