#include "frontend/common/input_queue.h"

#include <algorithm>
#include <cstdlib>

namespace frontend {
namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr machine::Keystroke kUpKey{0, 0x48}, kDownKey{0, 0x50};
constexpr uint8_t kCtrlC = 3;
// A pointer range at least this wide (half the 640-unit screen) belongs to
// a list spread over the screen; the menus are narrower.
constexpr int kListRangeWidth = 320;

}  // namespace

uint32_t TickClock::Ticks() const { return uint32_t(Counts() / machine::kTimerCountsPerTick); }

uint64_t TickClock::Counts() const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>((now_ ? now_() : Clock::now()) - start_).count();
  return uint64_t(double(ns) * double(machine::kTimerCountsPerSecond) / 1e9);
}

int TickClock::MillisecondsUntilCount(uint64_t count) const {
  const uint64_t now = Counts();
  if (count <= now) return 0;
  const uint64_t ms = ((count - now) * 1000 + machine::kTimerCountsPerSecond - 1) / machine::kTimerCountsPerSecond;
  return int(std::min<uint64_t>(ms, 1000));
}

int TickClock::MillisecondsUntil(uint32_t tick) const {
  const uint32_t now = Ticks();
  if (tick <= now) return 0;
  return int(double(tick - now) * 1000.0 / kTicksPerSecond) + 1;
}

void InputQueue::Key(machine::Keystroke key) {
  if (key.character == kCtrlC) interrupted_ = true;
  else keys_.push_back(key);
}

void InputQueue::Queue(int x, int y, bool changed) {
  // Motion between two button changes: only the last position counts.
  if (!changed && !mouse_.empty() && mouse_.back().moveOnly) mouse_.back() = {x, y, buttons_, true};
  else mouse_.push_back({x, y, buttons_, !changed});
}

void InputQueue::Press(uint16_t button, int x, int y) {
  const uint16_t before = buttons_;
  buttons_ |= button;
  Queue(x, y, buttons_ != before);
}

void InputQueue::Release(uint16_t button, int x, int y) {
  const uint16_t before = buttons_;
  buttons_ &= uint16_t(~button);
  Queue(x, y, buttons_ != before);
}

void InputQueue::ReleaseAll(int x, int y) {
  const uint16_t before = buttons_;
  buttons_ = 0;
  Queue(x, y, before != 0);
}

void InputQueue::Move(int x, int y) { Queue(x, y, false); }

void InputQueue::Track(const machine::Pc& pc) {
  // A range set between the last look and a mode set seen now is taken as
  // made after the mode set: a screen sets the mode before it draws.
  if (pc.video.ModeVersion() != modeVersion_) {
    modeVersion_ = pc.video.ModeVersion();
    rangeSetsAtMode_ = rangeSetsSeen_;
  }
  rangeSetsSeen_ = pc.mouse.RangeSets();
}

int InputQueue::WheelKeysPerNotch(const machine::Pc& pc) {
  // The tree and the file grid confine the pointer to their wide areas when
  // they are drawn. The drive menu's area is narrow, and the mode menu comes
  // up after a mode set without an area of its own: one line a notch in
  // them, as a menu's lines are picked one by one.
  Track(pc);
  const bool list = pc.mouse.RangeSets() != rangeSetsAtMode_ && pc.mouse.MaxX() - pc.mouse.MinX() >= kListRangeWidth;
  return list ? 3 : 1;
}

void InputQueue::Wheel(int notches, const machine::Pc& pc) {
  const int keys = std::abs(notches) * WheelKeysPerNotch(pc);
  for (int i = 0; i < keys; ++i) keys_.push_back(notches > 0 ? kDownKey : kUpKey);
}

bool InputQueue::Deliver(machine::Pc& pc) {
  Track(pc);
  bool moved = false;
  if (interrupted_) throw ProgramInterrupted{};
  while (!keys_.empty() && pc.keyboard.Push(keys_.front())) keys_.pop_front();
  // A press and its release must reach the program as separate states: the
  // next state waits until the program read the last one, or until it idled
  // twice without reading (it is not listening to the mouse).
  while (!mouse_.empty() && (pc.mouse.StateTaken() || idlesUnread_ >= 2)) {
    const MouseState s = mouse_.front();
    mouse_.pop_front();
    pc.mouse.HostMoveTo(s.x, s.y);
    pc.mouse.HostSetButtons(s.buttons);
    idlesUnread_ = 0;
    readsSeen_ = pc.mouse.StateReads();
    moved = true;
  }
  return moved;
}

void InputQueue::NoteIdle(const machine::Pc& pc) {
  if (pc.mouse.StateReads() == readsSeen_) ++idlesUnread_;
  else idlesUnread_ = 0;
  readsSeen_ = pc.mouse.StateReads();
}

bool InputQueue::KeysWaiting(const machine::Pc& pc) const { return !keys_.empty() || !pc.keyboard.Empty(); }

}  // namespace frontend
