// What the simulated PC asks of the frontend that runs it.
#pragma once

#include <cstdint>

namespace machine {

class Pc;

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
};

}  // namespace machine
