/*
 * Wraps the mouse driver for text screens, taking cells and colours where the driver wants pixels
 * and masks, and fills the BIOS keyboard buffer. MouseInit has to come first: the other mouse
 * methods do nothing while mousePresent is 0. StuffKeys does not depend on the mouse.
 */
#include "textui/mouse_keys.h"

#include "machine/bios_data.h"

namespace textui {

using machine::bda::kCrtcPort;
using machine::bda::kKeyboardBuffer;
using machine::bda::kKeyboardHead;
using machine::bda::kKeyboardTail;
using machine::bda::kRowsMinusOne;
using machine::bda::kSegment;

void MouseKeys::MouseInit(int16_t& present) {
  int16_t answer = 0;
  // A zero segment in the vector counts as no driver; the reset is then skipped and the answer
  // stays 0.
  if (machine::GetVector(pc_.memory, machine::kMouseVector).segment != 0) {
    int16_t buttons = 0;
    answer = pc_.mouse.Reset(buttons);
  }
  present = answer;
  mousePresent = uint8_t(answer);
}

void MouseKeys::MouseShow() {
  if (mousePresent) pc_.mouse.Show();
}

void MouseKeys::MouseHide() {
  if (mousePresent) pc_.mouse.Hide();
}

void MouseKeys::MouseCursor(int16_t foreground, int16_t background) {
  if (!mousePresent) return;
  // The driver ANDs the cell with the screen mask, then XORs the cursor mask. 00FFh keeps the
  // character and clears the attribute, so foreground 14 on background 1 gives cursor mask 1E00h.
  uint16_t screenMask = 0x00FF, cursorMask = 0x0000;
  if (foreground == kKeepColour) {
    screenMask |= 0x0F00;
  } else if (foreground == kInvertColour) {
    screenMask |= 0x0700;
    cursorMask |= 0x0700;
  } else {
    cursorMask |= uint16_t((foreground & 0xFF) << 8);
  }
  if (background == kKeepColour) {
    screenMask |= 0xF000;
  } else if (background == kInvertColour) {
    screenMask |= 0x7000;
    cursorMask |= 0x7000;
  } else {
    cursorMask |= uint16_t((background & 7) << 12);
  }
  pc_.mouse.SetTextPointer(0, screenMask, cursorMask);
}

int MouseKeys::RowUnit() const {
  // Seven units a row need all four conditions, and more than 42 here means at least 44 rows.
  const bool colourCrtc = pc_.memory.Read8(kSegment, kCrtcPort) != 0xB4;
  const bool egaBios = pc_.video.GetEgaInfo().bl != 0x10;
  const bool tall = pc_.memory.Read8(kSegment, kRowsMinusOne) > 42;
  const bool dos10 = (pc_.dosVersion & 0xFF) >= 10;
  return (colourCrtc && egaBios && tall && dos10) ? 7 : 8;
}

void MouseKeys::MouseArea(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  if (!mousePresent) return;
  // On 80 columns, column 80 becomes 79 * 8 = 632.
  const int u = screen_.Columns() == 80 ? 8 : 16;
  // Each product is 8 bits by 8 bits.
  pc_.mouse.SetHorizontalRange(int16_t(uint8_t(left - 1) * u), int16_t(uint8_t(right - 1) * u));
  const int v = RowUnit();
  pc_.mouse.SetVerticalRange(int16_t(uint8_t(top - 1) * v), int16_t(uint8_t(bottom - 1) * v));
}

void MouseKeys::MouseWaitRelease() {
  if (!mousePresent) return;
  while (pc_.mouse.GetState().buttons & 7) pc_.Idle();
}

void MouseKeys::StuffKeys(std::string_view keys) {
  if (keys.empty()) return;
  auto& mem = pc_.memory;
  pc_.ports.DisableInterrupts();
  uint16_t slot = kKeyboardBuffer;
  int stored = 0;
  // The BIOS ring has 16 words and reads head equal to tail as empty, so 15 keys fit; further ones
  // are dropped.
  for (size_t i = 0; i < keys.size() && stored < 15; ++i) {
    uint8_t b = uint8_t(keys[i]);
    uint16_t word;
    if (b != 0) {
      word = b;
    } else {
      // A zero byte announces a scan code: 0, 59 is stored as 3B00h. A zero at the very end has no
      // partner and is dropped.
      if (i + 1 >= keys.size()) break;
      word = uint16_t(uint8_t(keys[++i]) << 8);
    }
    mem.Write16(kSegment, slot, word);
    slot = uint16_t(slot + 2);
    ++stored;
  }
  // Head and tail are both set anew, so keys that were still waiting are discarded.
  mem.Write16(kSegment, kKeyboardHead, kKeyboardBuffer);
  mem.Write16(kSegment, kKeyboardTail, uint16_t(kKeyboardBuffer + 2 * stored));
  pc_.ports.EnableInterrupts();
}

}  // namespace textui
