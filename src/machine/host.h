// What the simulated PC asks of the frontend that runs it.
#pragma once

#include <cstdint>

namespace machine {

class Pc;

// The timer chip's input clock: 1193182 counts a second, 65536 to a BIOS tick.
inline constexpr uint64_t kTimerCountsPerSecond = 1193182;
inline constexpr uint64_t kTimerCountsPerTick = 65536;

class Host {
 public:
  virtual ~Host() = default;

  // BIOS clock ticks (1193182 / 65536 a second) since the run started.
  virtual uint32_t Ticks() = 0;
  // The program polled and found nothing to do: show the screen, then block
  // a short while for input and deliver it (keys into the keyboard buffer,
  // mouse reports into the driver). May return without any input.
  virtual void Idle(Pc& pc) = 0;
  // A tick pause: block until Ticks() reaches the tick given or input came;
  // the PC calls again until the time is reached. Input that arrives
  // meanwhile is delivered, as the keyboard interrupt would.
  virtual void Sleep(Pc& pc, uint32_t untilTick) = 0;
  // The program is busy (service calls without a wait): a chance to show a
  // changed screen. Hosts throttle this themselves.
  virtual void Busy(Pc& pc) { (void)pc; }

  // Animations. While the program waits for a key, the graphics kit may play
  // an animation in the graphics page: it draws a frame, calls PresentFrame,
  // then calls WaitForFrame until the next frame is due or a key came.
  //
  // The time frames are due by: timer counts since the run started, on the
  // same clock as Ticks() (Ticks() == TimerCounts() / kTimerCountsPerTick,
  // give or take the rounding of a real clock). Hosts with a finer clock
  // than ticks say so here; the default is whole ticks.
  virtual uint64_t TimerCounts() { return uint64_t(Ticks()) * kTimerCountsPerTick; }
  // A new frame stands in the graphics page: show it now. A host that cannot
  // take frames as fast as they come (still sending an earlier one) skips
  // this one and shows the page as it then is once it can: frames are never
  // queued, so the animation keeps time and a key is seen at once. Hosts that
  // show the screen on Idle may leave this empty (WaitForFrame follows).
  virtual void PresentFrame(Pc& pc) { (void)pc; }
  // The program waits for input until TimerCounts() reaches deadline: as
  // Idle (show the screen if it changed, deliver input), but block no longer
  // than the deadline, and return at once when it has passed. Block on the
  // input meanwhile, never poll in a loop. The kit calls again until a key is
  // in the buffer or the deadline has passed; returning early is harmless.
  virtual void WaitForFrame(Pc& pc, uint64_t deadline) {
    (void)deadline;
    Idle(pc);
  }
};

}  // namespace machine
