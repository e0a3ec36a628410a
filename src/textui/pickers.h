// The list picker and the grid picker: a highlight bar over strings on the
// active text page, moved with keys and the mouse, until something happens
// that the caller handles (a picker result code, see input_loop.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "machine/pc.h"
#include "textui/input_loop.h"
#include "textui/mouse_keys.h"
#include "textui/screen.h"

namespace textui {

class Pickers {
 public:
  Pickers(machine::Pc& pc, Screen& screen, MouseKeys& mouseKeys)
      : pc_(pc), screen_(screen), mouseKeys_(mouseKeys) {}

  // items[0] is item 1. A count beyond items.size() is taken as items.size(),
  // so no picker reads outside the items; nothing is written outside the
  // rows and columns of the active page.

  // A window of height lines from (row, column). On return count holds the
  // result code; row and column the pointer's cell after 1000 to 1002.
  // Values the callers never pass: height below 1 is 1; top is moved into
  // 1..count; with no items nothing is drawn, the movement keys do nothing
  // and every left press returns 1000.
  void ListPick(std::span<const std::string> items, int16_t& current, int16_t& top,
                int16_t& count, int16_t normalColour, int16_t highlightColour, int16_t height,
                int16_t& row, int16_t& column);

  // A column-major grid of rows × columns cells of the width of item 1, gap
  // blank columns apart, top-left cell at (row, column). Values the callers
  // never pass: rows or columns below 1 are 1, a gap below 0 is 0; top and
  // current are moved into 1..count; with no items every cell is blank, the
  // arrows do nothing and every left press returns 1000. An item shorter than
  // item 1 is padded with blanks.
  void GridPick(std::span<const std::string> items, int16_t& current, int16_t& top, int16_t count,
                int16_t& result, int16_t normalColour, int16_t highlightColour, int16_t rows,
                int16_t columns, int16_t gap, int16_t& row, int16_t& column);

  // Each picker's own click state; the last-up count outlives a call.
  ClickState listClick;
  ClickState gridClick;

 private:
  friend class ListPicker;
  friend class GridPicker;
  // Writes text at the 1-based cell of the active page, padded with blanks
  // to width cells (or its own length when width is negative), clipped to
  // the row's end; a cell outside the screen is not written.
  void PutClipped(int row, int column, std::string_view text, int width, uint8_t attribute);

  machine::Pc& pc_;
  Screen& screen_;
  MouseKeys& mouseKeys_;
};

}  // namespace textui
