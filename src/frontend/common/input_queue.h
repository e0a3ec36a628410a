// Input on its way from a host's devices into the PC: keystrokes that the
// full BIOS buffer cannot take yet, and mouse states handed to the driver one
// at a time, so that a press and its release reach the program as separate
// states.
#pragma once

#include <cstdint>
#include <deque>

#include "machine/keyboard.h"
#include "machine/pc.h"

namespace frontend {

class InputQueue {
 public:
  void AddKey(machine::Keystroke key) { keys_.push_back(key); }
  // A mouse state in driver units. Moves without a change of buttons merge.
  void AddMouse(int x, int y, uint16_t buttons);
  // Hands over what the PC can take: keys while the buffer has room, and the
  // next mouse state once the program read the last one, or once it idled
  // twice without reading (it is not listening to the mouse).
  void Deliver(machine::Pc& pc);
  // The program idled: counts idles without a read of the mouse state.
  void CountIdle(const machine::Pc& pc);
  // Input still waits for the PC to take it.
  bool Pending() const { return !keys_.empty() || !mouse_.empty(); }
  uint16_t Buttons() const { return buttons_; }

 private:
  struct MouseState {
    int x, y;
    uint16_t buttons;
    bool moveOnly;
  };
  std::deque<machine::Keystroke> keys_;
  std::deque<MouseState> mouse_;
  uint16_t buttons_ = 0;
  uint64_t readsSeen_ = 0;
  int idlesUnread_ = 0;
};

}  // namespace frontend
