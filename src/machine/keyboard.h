// The BIOS keyboard buffer in the data area: 16 word slots at 0040:001Eh,
// character code in the low byte and scan code in the high byte.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/memory.h"

namespace machine {

struct Keystroke {
  uint8_t character = 0;
  uint8_t scan = 0;
  uint16_t Word() const { return uint16_t(character | (scan << 8)); }
  static Keystroke FromWord(uint16_t w) { return {uint8_t(w), uint8_t(w >> 8)}; }
  bool operator==(const Keystroke&) const = default;
};

class KeyboardBuffer {
 public:
  explicit KeyboardBuffer(Memory& memory);

  // What the keyboard interrupt does with a key: false when the buffer is full
  // (the key is lost, as a real PC would beep).
  bool Push(Keystroke key);
  // INT 16h AH=01h: the waiting keystroke, left in the buffer.
  std::optional<Keystroke> Peek() const;
  // INT 16h AH=00h without the wait: takes the waiting keystroke.
  std::optional<Keystroke> Pop();
  bool Empty() const;
  int Count() const;
  void Clear();

 private:
  Memory& memory_;
};

}  // namespace machine
