// A host for tests: virtual ticks, and a queue of steps that run one at a
// time whenever the program idles or pauses.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

#include "machine/pc.h"

namespace testing_support {

// Thrown when the program waits for input and the test has no step left.
struct OutOfSteps : std::runtime_error {
  OutOfSteps() : std::runtime_error("the program waits for input but the test has no step left") {}
};

class FakeHost : public machine::Host {
 public:
  uint32_t now = 0;
  uint64_t idles = 0;
  uint64_t sleeps = 0;
  std::deque<std::function<void(machine::Pc&)>> steps;

  uint32_t Ticks() override { return now; }

  void Idle(machine::Pc& pc) override {
    ++idles;
    if (idles > idleLimit) throw std::runtime_error("the program idled too often: a loop that never returns?");
    RunStep(pc);
  }

  // A tick pause passes at once; steps are not run meanwhile.
  void Sleep(machine::Pc&, uint32_t untilTick) override {
    ++sleeps;
    if (now < untilTick) now = untilTick;
  }

  void Then(std::function<void(machine::Pc&)> step) { steps.push_back(std::move(step)); }
  // A step that pushes one keystroke.
  void Key(uint8_t character, uint8_t scan) {
    Then([=](machine::Pc& pc) { pc.keyboard.Push({character, scan}); });
  }
  // A step that sets the pointer (driver units) and buttons.
  void Mouse(int x, int y, uint16_t buttons) {
    Then([=](machine::Pc& pc) {
      pc.mouse.HostMoveTo(x, y);
      pc.mouse.HostSetButtons(buttons);
    });
  }
  // A step that lets ticks pass.
  void Wait(uint32_t ticks) {
    Then([this, ticks](machine::Pc&) { now += ticks; });
  }

  uint64_t idleLimit = 1'000'000;

 private:
  void RunStep(machine::Pc& pc) {
    if (steps.empty()) throw OutOfSteps();
    auto step = std::move(steps.front());
    steps.pop_front();
    step(pc);
  }
};

// A PC with the default profile (svga, mouse) on a fake host.
struct TestPc {
  explicit TestPc(machine::PcConfig config = {}) : pc(config, host) {}
  FakeHost host;
  machine::Pc pc;
};

}  // namespace testing_support
