// The mouse driver (INT 33h) and its pointer state, in driver units.
#pragma once

#include <cstdint>

namespace machine {

inline constexpr uint16_t kButtonLeft = 1;
inline constexpr uint16_t kButtonRight = 2;
inline constexpr uint16_t kButtonMiddle = 4;

class MouseDriver {
 public:
  explicit MouseDriver(bool installed) : installed_(installed) {}

  bool Installed() const { return installed_; }

  // Service 0: resets the driver; -1 with a driver, 0 without. The pointer is
  // hidden (counter -1), centred, and the range is the whole 640 x 200 screen.
  int16_t Reset(int16_t& buttons);
  // Services 1 and 2: the hide counter; the pointer shows while it is 0.
  void Show();
  void Hide();
  // Service 3: buttons and position. Marks the state as read.
  struct State {
    uint16_t buttons;
    int16_t x;
    int16_t y;
  };
  State GetState();
  // Services 7 and 8: the range, in which the pointer is clamped at once.
  void SetHorizontalRange(int16_t min, int16_t max);
  void SetVerticalRange(int16_t min, int16_t max);
  // Service 10: text pointer (type 0: software pointer with these masks).
  void SetTextPointer(uint16_t type, uint16_t screenMask, uint16_t cursorMask);

  // What the hardware reports; the position is clamped into the range.
  void HostMoveTo(int x, int y);
  void HostSetButtons(uint16_t buttons);

  bool PointerVisible() const { return installed_ && counter_ >= 0; }
  int HideCounter() const { return counter_; }
  int16_t X() const { return x_; }
  int16_t Y() const { return y_; }
  uint16_t Buttons() const { return buttons_; }
  uint16_t ScreenMask() const { return screenMask_; }
  uint16_t CursorMask() const { return cursorMask_; }
  int16_t MinX() const { return minX_; }
  int16_t MaxX() const { return maxX_; }
  int16_t MinY() const { return minY_; }
  int16_t MaxY() const { return maxY_; }
  // True once the program read the state after its last change.
  bool StateTaken() const { return stateTaken_; }
  uint64_t StateReads() const { return reads_; }
  // Counts changes of what the driver would draw (position, visibility, masks).
  uint64_t Version() const { return version_; }
  // Counts the calls that set the pointer's range (services 0, 7 and 8).
  uint64_t RangeSets() const { return rangeSets_; }

 private:
  void Clamp();
  bool installed_;
  int counter_ = -1;
  int16_t x_ = 320, y_ = 100;
  uint16_t buttons_ = 0;
  int16_t minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  uint16_t screenMask_ = 0x77FF, cursorMask_ = 0x7700;
  bool stateTaken_ = true;
  uint64_t reads_ = 0;
  uint64_t version_ = 0;
  uint64_t rangeSets_ = 0;
};

}  // namespace machine
