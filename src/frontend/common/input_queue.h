// What every interactive host does with its user's input before the PC sees
// it, whatever the input comes from (a terminal, a window): keys wait for
// room in the BIOS buffer, mouse presses and releases reach the program as
// separate states, the wheel becomes arrow keys, Ctrl+C ends the program;
// and the BIOS clock from the host's steady clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "machine/keyboard.h"
#include "machine/pc.h"

namespace frontend {

// BIOS ticks (1193182 / 65536 a second) since the clock was made, and the
// timer counts (1193182 a second) that animations are timed by. A clock
// given in place of the steady clock (a test's) is counted from its zero.
class TickClock {
 public:
  using Clock = std::chrono::steady_clock;
  TickClock() : start_(Clock::now()) {}
  explicit TickClock(std::function<Clock::time_point()> now)
      : now_(std::move(now)), start_(now_ ? Clock::time_point{} : Clock::now()) {}
  uint32_t Ticks() const;
  uint64_t Counts() const;
  // Whole milliseconds until that tick (0 when it has come).
  int MillisecondsUntil(uint32_t tick) const;
  // Milliseconds until that count, rounded up so a wake-up is not early (0
  // when it has come).
  int MillisecondsUntilCount(uint64_t count) const;

 private:
  std::function<Clock::time_point()> now_;
  Clock::time_point start_;
};

// Thrown out of a host's Idle, Sleep or Busy when the user ended the program
// (Ctrl+C), as Ctrl+Break ends a DOS program; RunOnHost catches it.
struct ProgramInterrupted {};

// Typeahead: while input already waits for the program, a frame would be
// out of date at once, so it is held back, but never longer than this.
inline constexpr auto kLongestHeldFrame = std::chrono::milliseconds(200);

class InputQueue {
 public:
  // A key as typed. Ctrl+C is no key for the program: it ends it at the
  // next Deliver.
  void Key(machine::Keystroke key);
  // Mouse reports, in the driver's units. Only presses and releases change
  // the buttons: a motion report carries the position alone, whatever
  // button bits the reporting device puts in it.
  void Press(uint16_t button, int x, int y);  // machine::kButtonLeft, ...
  void Release(uint16_t button, int x, int y);
  void ReleaseAll(int x, int y);
  void Move(int x, int y);
  // Wheel notches (positive: towards the user) as Down or Up keys: three a
  // notch in the lists, one in the short menus (see WheelKeysPerNotch).
  void Wheel(int notches, const machine::Pc& pc);
  int WheelKeysPerNotch(const machine::Pc& pc);

  // Hands what the PC can take now to the BIOS buffer and the mouse driver;
  // throws ProgramInterrupted after Ctrl+C. True when a mouse state went to
  // the driver: a host must not block before the program has polled again.
  bool Deliver(machine::Pc& pc);
  // The program went idle: counts idles in which it did not read the mouse.
  void NoteIdle(const machine::Pc& pc);
  // Keys that the program has not taken yet (here or in the BIOS buffer).
  bool KeysWaiting(const machine::Pc& pc) const;
  // Mouse states that wait for the program to read the one before.
  bool MouseWaiting() const { return !mouse_.empty(); }
  bool Interrupted() const { return interrupted_; }

 private:
  struct MouseState {
    int x, y;
    uint16_t buttons;
    bool moveOnly;
  };
  void Queue(int x, int y, bool changed);
  void Track(const machine::Pc& pc);

  std::deque<machine::Keystroke> keys_;
  std::deque<MouseState> mouse_;
  uint16_t buttons_ = 0;
  uint64_t readsSeen_ = 0;
  int idlesUnread_ = 0;
  bool interrupted_ = false;
  // The video mode's version when last seen, the driver's count of range
  // sets before that mode came, and the count at the last look.
  uint64_t modeVersion_ = ~uint64_t(0);
  uint64_t rangeSetsAtMode_ = 0;
  uint64_t rangeSetsSeen_ = 0;
};

}  // namespace frontend
