/*
 * Keeps the pointer state that the program's services and the host's reports both change.
 * HostMoveTo and the range calls hold the position inside the range, and a move raises version_,
 * so a reader can compare one count instead of the fields. A host move also clears stateTaken_
 * until the next GetState.
 */
#include "machine/mouse.h"

#include <algorithm>
#include <utility>

namespace machine {

int16_t MouseDriver::Reset(int16_t& buttons) {
  if (!installed_) {
    buttons = 0;
    return 0;
  }
  counter_ = -1;
  minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  x_ = 320, y_ = 100;
  screenMask_ = 0x77FF, cursorMask_ = 0x7700;
  buttons = 3;
  ++version_;
  ++rangeSets_;
  return -1;
}

void MouseDriver::Show() {
  if (!installed_) return;
  // Stops at 0, so extra shows are not saved up: from -2 two shows reach 0, and a third leaves it
  // there.
  if (counter_ < 0) ++counter_;
  ++version_;
}

void MouseDriver::Hide() {
  if (!installed_) return;
  --counter_;
  ++version_;
}

MouseDriver::State MouseDriver::GetState() {
  stateTaken_ = true;
  ++reads_;
  if (!installed_) return {0, 0, 0};
  return {buttons_, x_, y_};
}

void MouseDriver::SetHorizontalRange(int16_t min, int16_t max) {
  // std::clamp needs a low bound that is not above the high one.
  if (min > max) std::swap(min, max);
  minX_ = min, maxX_ = max;
  ++rangeSets_;
  Clamp();
}

void MouseDriver::SetVerticalRange(int16_t min, int16_t max) {
  if (min > max) std::swap(min, max);
  minY_ = min, maxY_ = max;
  ++rangeSets_;
  Clamp();
}

void MouseDriver::SetTextPointer(uint16_t type, uint16_t screenMask, uint16_t cursorMask) {
  if (type != 0) return;  // only the software text pointer is emulated
  screenMask_ = screenMask;
  cursorMask_ = cursorMask;
  ++version_;
}

void MouseDriver::HostMoveTo(int x, int y) {
  if (!installed_) return;
  int16_t oldX = x_, oldY = y_;
  // Clamped as int before narrowing: x = 40000 becomes 639 in the default range, not a negative
  // number.
  x_ = int16_t(std::clamp(x, int(minX_), int(maxX_)));
  y_ = int16_t(std::clamp(y, int(minY_), int(maxY_)));
  if (x_ != oldX || y_ != oldY) {
    stateTaken_ = false;
    ++version_;
  }
}

void MouseDriver::HostSetButtons(uint16_t buttons) {
  if (!installed_) return;
  if (buttons != buttons_) stateTaken_ = false;
  buttons_ = buttons & 7;
}

void MouseDriver::Clamp() {
  int16_t oldX = x_, oldY = y_;
  x_ = std::clamp(x_, minX_, maxX_);
  y_ = std::clamp(y_, minY_, maxY_);
  if (x_ != oldX || y_ != oldY) ++version_;
}

}  // namespace machine
