// The input loop and the click rule that both pickers share.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/keyboard.h"
#include "machine/pc.h"
#include "textui/mouse_keys.h"
#include "textui/scan_codes.h"
#include "textui/screen.h"

namespace textui {

// Picker result codes: a key's character code, minus the scan code of an
// extended key the picker does not handle itself, or a mouse event.
inline constexpr int16_t kEnter = 13;
inline constexpr int16_t kEsc = 27;
inline constexpr int16_t kPgUpKey = -kScanPgUp;
inline constexpr int16_t kPgDnKey = -kScanPgDn;
inline constexpr int16_t kHomeKey = -kScanHome;
inline constexpr int16_t kEndKey = -kScanEnd;
inline constexpr int16_t kLeftOffItems = 1000;
inline constexpr int16_t kRightButton = 1001;
inline constexpr int16_t kMiddleButton = 1002;
inline constexpr int16_t kDoubleClick = 1003;

// Ticks within which a second click makes a double click.
inline constexpr uint16_t kDoubleClickTicks = 8;

// The tick counts of one picker's clicks, 16-bit as the BIOS low word.
// Times are compared by their age modulo 65536, so the rule holds across the
// wrap of the tick count (a plain comparison of the counts would lose clicks
// and invent double clicks for the call that spans it).
struct ClickState {
  uint16_t lastClick = 0;
  uint16_t previousClick = 0;
  uint16_t lastUp = 0;  // kept from one call to the next
  bool doubleClick = false;

  // At picker entry: a button already held counts only after it is let go.
  void Reset(uint16_t now) {
    lastClick = now;
    previousClick = now;
    doubleClick = false;
  }
  // A poll that found the left button not down alone.
  void Up(uint16_t now) { lastUp = now; }
  // A poll that found the left button down on an item. A new click when the
  // button was seen up at a later tick than the last click; true when that
  // click comes less than kDoubleClickTicks after the one before it (or after
  // the entry, for the first click of a call).
  bool Press(uint16_t now) {
    const uint16_t upAge = uint16_t(now - lastUp);
    const uint16_t clickAge = uint16_t(now - lastClick);
    if (upAge < clickAge) {
      previousClick = lastClick;
      lastClick = now;
      doubleClick = uint16_t(now - previousClick) < kDoubleClickTicks;
    } else {
      doubleClick = false;
    }
    return doubleClick;
  }
};

// What a picker does with the input that the loop finds. A returned code
// ends the loop; nothing goes on polling.
class PickerInput {
 public:
  virtual ~PickerInput() = default;
  virtual std::optional<int16_t> Key(machine::Keystroke key) = 0;
  // The left button alone is down with the pointer on the 0-based cell.
  virtual std::optional<int16_t> LeftButton(int pointerRow, int pointerColumn) = 0;
};

// Polls the keyboard and, with a mouse, the driver until the picker has a
// result. Each pass that finds no key lets the host wait for input once.
// After 1000, 1001 and 1002, row and column receive the pointer's cell
// (1-based); otherwise they keep their values.
int16_t RunInputLoop(machine::Pc& pc, const Screen& screen, const MouseKeys& mouseKeys, ClickState& click,
                     PickerInput& picker, int16_t& row, int16_t& column);

}  // namespace textui
