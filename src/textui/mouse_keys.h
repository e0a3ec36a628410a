// Mouse and keyboard services over the mouse driver and the BIOS keyboard buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/pc.h"
#include "textui/screen.h"

namespace textui {

class MouseKeys {
 public:
  MouseKeys(machine::Pc& pc, Screen& screen) : pc_(pc), screen_(screen) {}

  // Mouse-present flag: 0 until MouseInit, then FFh with a mouse.
  uint8_t mousePresent = 0;

  void MouseInit(int16_t& present);
  void MouseShow();
  void MouseHide();
  // Each colour 0..15 (background 0..7), or one of the two below.
  void MouseCursor(int16_t foreground, int16_t background);
  static constexpr int16_t kKeepColour = -1;    // the cell's own colour shows
  static constexpr int16_t kInvertColour = -2;  // the cell's colour, inverted
  void MouseArea(int16_t top, int16_t left, int16_t bottom, int16_t right);
  void MouseWaitRelease();
  // Replaces the keyboard buffer's contents with the keystrokes that keys
  // encodes: a byte b is (b, scan 0); a zero byte and the byte after it are
  // the extended key with that scan code. At most 15 keystrokes are kept (the
  // buffer's capacity), and a zero byte at the very end is dropped.
  void StuffKeys(std::string_view keys);

 private:
  // The row unit of the driver: 7 on a text screen of more than 43 rows on an
  // EGA-class colour setup under a DOS of major version 10 or more, else 8.
  int RowUnit() const;

  machine::Pc& pc_;
  Screen& screen_;
};

}  // namespace textui
