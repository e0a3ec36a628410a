// The host-independent input rules: buttons from presses and releases only,
// separate states for a press and its release, the wheel as arrow keys.
#include "frontend/common/input_queue.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace frontend {
namespace {

struct Rig {
  testing_support::FakeHost host;
  machine::Pc pc{machine::PcConfig{}, host};
  InputQueue input;
  Rig() {
    int16_t buttons = 0;
    pc.mouse.Reset(buttons);
  }
  // What the program sees at its next poll: the driver's buttons after a delivery.
  uint16_t NextButtons() {
    input.Deliver(pc);
    return pc.mouse.GetState().buttons;
  }
  std::vector<uint16_t> Keys() {
    input.Deliver(pc);
    std::vector<uint16_t> words;
    while (auto k = pc.keyboard.Pop()) words.push_back(k->Word());
    return words;
  }
};

TEST(InputQueue, MotionNeverPressesOrReleasesAButton) {
  Rig r;
  // urxvt's motion without a button looks like a left-button motion: a move.
  r.input.Move(80, 40);
  EXPECT_EQ(r.NextButtons(), 0);
  EXPECT_EQ(r.pc.mouse.X(), 80);
  r.input.Press(machine::kButtonLeft, 80, 40);
  r.input.Move(88, 40);  // a drag: still down
  r.input.Release(machine::kButtonLeft, 96, 40);
  EXPECT_EQ(r.NextButtons(), 1);
  EXPECT_EQ(r.NextButtons(), 1);
  EXPECT_EQ(r.pc.mouse.X(), 88);
  EXPECT_EQ(r.NextButtons(), 0);
  EXPECT_EQ(r.pc.mouse.X(), 96);
}

TEST(InputQueue, PressAndReleaseAreSeparateStatesAndMovesBetweenThemMerge) {
  Rig r;
  r.input.Press(machine::kButtonRight, 8, 8);
  r.input.Release(machine::kButtonRight, 8, 8);
  for (int x = 0; x < 5; ++x) r.input.Move(x * 8, 16);
  r.input.Press(machine::kButtonLeft, 40, 16);
  EXPECT_EQ(r.NextButtons(), 2);
  EXPECT_EQ(r.NextButtons(), 0);
  EXPECT_EQ(r.NextButtons(), 0);  // the five moves as one state, at the last place
  EXPECT_EQ(r.pc.mouse.X(), 32);
  EXPECT_EQ(r.NextButtons(), 1);
  r.input.ReleaseAll(40, 16);
  EXPECT_EQ(r.NextButtons(), 0);
}

TEST(InputQueue, AProgramNotReadingTheMouseGetsTheNextStateAfterTwoIdles) {
  Rig r;
  r.input.Press(machine::kButtonLeft, 0, 0);
  r.input.Release(machine::kButtonLeft, 0, 0);
  r.input.Deliver(r.pc);
  EXPECT_EQ(r.pc.mouse.Buttons(), 1);
  for (int idle = 0; idle < 2; ++idle) {
    r.input.NoteIdle(r.pc);
    r.input.Deliver(r.pc);
  }
  EXPECT_EQ(r.pc.mouse.Buttons(), 0);
}

TEST(InputQueue, DeliverSaysWhenAMouseStateWentToTheDriver) {
  // A host that blocks right after handing over a state would leave the
  // program without it until the next input: Deliver tells it.
  Rig r;
  EXPECT_FALSE(r.input.Deliver(r.pc));  // nothing queued
  r.input.Press(machine::kButtonLeft, 8, 8);
  r.input.Release(machine::kButtonLeft, 8, 8);
  EXPECT_TRUE(r.input.Deliver(r.pc));   // the press
  EXPECT_FALSE(r.input.Deliver(r.pc));  // the release waits: the press is unread
  EXPECT_EQ(r.pc.mouse.GetState().buttons, 1);
  EXPECT_TRUE(r.input.Deliver(r.pc));  // read: now the release
  EXPECT_EQ(r.pc.mouse.GetState().buttons, 0);
  r.input.Key(machine::Keystroke{0x0D, 0x1C});
  EXPECT_FALSE(r.input.Deliver(r.pc));  // keys are in the BIOS buffer for the program to find
}

TEST(InputQueue, WheelNotchesAreThreeArrowKeysInAListAndOneInAMenu) {
  constexpr uint16_t kUp = 0x4800, kDown = 0x5000;
  Rig r;
  r.pc.video.SetTextMode(3);
  // A list drawn after the mode set confines the pointer to its wide area.
  r.pc.mouse.SetHorizontalRange(72, 592);
  r.pc.mouse.SetVerticalRange(56, 160);
  r.input.Wheel(1, r.pc);
  r.input.Wheel(-1, r.pc);
  EXPECT_EQ(r.Keys(), (std::vector<uint16_t>{kDown, kDown, kDown, kUp, kUp, kUp}));
  // The drive menu: a narrow range.
  r.pc.mouse.SetHorizontalRange(240, 368);
  r.input.Wheel(2, r.pc);
  EXPECT_EQ(r.Keys(), (std::vector<uint16_t>{kDown, kDown}));
  // The mode menu comes up after a mode set, with no range of its own.
  r.pc.mouse.SetHorizontalRange(72, 600);
  r.input.Deliver(r.pc);
  r.pc.video.SetTextMode(3);
  r.input.Wheel(1, r.pc);
  EXPECT_EQ(r.Keys(), (std::vector<uint16_t>{kDown}));
  // Back from a picture: the mode set and the list's range come together.
  r.pc.video.SetTextMode(3);
  r.pc.mouse.SetHorizontalRange(72, 600);
  r.input.Wheel(1, r.pc);
  EXPECT_EQ(r.Keys(), (std::vector<uint16_t>{kDown, kDown, kDown}));
}

TEST(InputQueue, KeysWaitForRoomInTheBiosBuffer) {
  Rig r;
  for (int i = 0; i < 20; ++i) r.input.Key({'k', 0x25});
  r.input.Deliver(r.pc);
  EXPECT_EQ(r.pc.keyboard.Count(), 15);
  r.pc.keyboard.Clear();
  EXPECT_TRUE(r.input.KeysWaiting(r.pc));
  EXPECT_EQ(r.Keys().size(), 5u);
  EXPECT_FALSE(r.input.KeysWaiting(r.pc));
}

TEST(TickClock, CountsBiosTicks) {
  TickClock clock;
  EXPECT_LE(clock.Ticks(), 1u);
  EXPECT_EQ(clock.MillisecondsUntil(0), 0);
  // 18.2 ticks a second: 2 ticks are 110 ms away, give or take the time passed.
  EXPECT_NEAR(clock.MillisecondsUntil(clock.Ticks() + 2), 110, 56);
}

}  // namespace
}  // namespace frontend
