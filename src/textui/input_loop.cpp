#include "textui/input_loop.h"

#include <utility>

#include "textui/clock.h"

namespace textui {

int16_t RunInputLoop(machine::Pc& pc, const Screen& screen, const MouseKeys& mouseKeys, ClickState& click,
                     PickerInput& picker, int16_t& row, int16_t& column) {
  // The cell scale as MouseCellSize set it at the picker's entry.
  const int cellWidth = screen.mouseCellWidth ? screen.mouseCellWidth : 8;
  const int cellHeight = screen.mouseCellHeight ? screen.mouseCellHeight : 8;
  // A button found held at the first poll may be left from before this call
  // (the double click that opened the screen, the press that made the
  // previous call return): the host gets one wait to deliver its release, as
  // the mouse interrupt would have done meanwhile. Without it a caller that
  // calls again on every mouse code spins on the stale press for ever.
  bool firstPoll = true;
  for (;;) {
    if (pc.TestKey()) {
      if (auto code = picker.Key(pc.ReadKey())) return *code;
      continue;
    }
    if (mouseKeys.mousePresent) {
      const auto state = pc.mouse.GetState();
      const int pointerRow = state.y / cellHeight;
      const int pointerColumn = state.x / cellWidth;
      const uint16_t buttons = state.buttons & 7;
      if (std::exchange(firstPoll, false) && buttons != 0) {
        pc.Idle();
        continue;
      }
      std::optional<int16_t> code;
      if (buttons == machine::kButtonLeft) {
        code = picker.LeftButton(pointerRow, pointerColumn);
      } else {
        click.Up(TickCount(pc));
        if (buttons == machine::kButtonRight) code = kRightButton;
        else if (buttons == machine::kButtonMiddle) code = kMiddleButton;
      }
      if (code) {
        if (*code >= kLeftOffItems && *code <= kMiddleButton) {
          row = int16_t(pointerRow + 1);
          column = int16_t(pointerColumn + 1);
        }
        return *code;
      }
    }
    pc.Idle();
  }
}

}  // namespace textui
