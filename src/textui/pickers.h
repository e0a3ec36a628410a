// The list picker and the grid picker: a highlight bar over strings on the
// active text page, moved with keys and the mouse, until something happens
// that the caller handles (a picker result code, see input_loop.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc.h"
#include "textui/input_loop.h"
#include "textui/mouse_keys.h"
#include "textui/screen.h"

namespace textui {

// One list picker call: what it shows, the bar and window (in, and out after
// the call), and how the call ended.
struct ListPickCall {
  std::span<const std::string> items;  // items[0] is item 1
  int16_t count = 0;                   // the items shown
  int16_t current = 1, top = 1;        // the bar's item and the first line's
  int16_t normalColour = 0, highlightColour = 0;
  int16_t height = 1;           // the window's lines
  int16_t row = 1, column = 1;  // the window's top-left cell
  int16_t result = 0;           // out: the result code
};

// A grid picker's items as text: strings, or names of one width laid end to
// end (the file list: thousands of 12-character names without a string made
// for each).
class ItemTexts {
 public:
  ItemTexts() = default;
  ItemTexts(std::span<const std::string> strings) : strings_(strings), size_(strings.size()) {}
  ItemTexts(const std::vector<std::string>& strings) : ItemTexts(std::span<const std::string>(strings)) {}
  ItemTexts(const char* names, size_t width, size_t count) : names_(names), width_(width), size_(count) {}
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  std::string_view operator[](size_t i) const {
    return names_ ? std::string_view(names_ + i * width_, width_) : std::string_view(strings_[i]);
  }

 private:
  std::span<const std::string> strings_;
  const char* names_ = nullptr;
  size_t width_ = 0, size_ = 0;
};

// One grid picker call, as ListPickCall.
struct GridPickCall {
  ItemTexts items;  // items[0] is item 1
  int16_t count = 0;
  int16_t current = 1, top = 1;
  int16_t normalColour = 0, highlightColour = 0;
  int16_t rows = 1, columns = 1, gap = 0;  // the grid's cells, gap blank columns apart
  int16_t row = 1, column = 1;             // the top-left cell
  int16_t result = 0;                      // out: the result code
};

class Pickers {
 public:
  Pickers(machine::Pc& pc, Screen& screen, MouseKeys& mouseKeys) : pc_(pc), screen_(screen), mouseKeys_(mouseKeys) {}

  // items[0] is item 1. A count beyond items.size() is taken as items.size(),
  // so no picker reads outside the items; nothing is written outside the
  // rows and columns of the active page.

  // A window of height lines from (row, column). On return result holds
  // the result code, current and top where the bar and window ended; row and
  // column the pointer's cell after 1000 to 1002. Values the callers never
  // pass: height below 1 is 1; top is moved into 1..count; with no items
  // nothing is drawn, the movement keys do nothing, every left press returns
  // 1000 and current and top stay as they were.
  void ListPick(ListPickCall& call);

  // A column-major grid of rows × columns cells of the width of item 1, gap
  // blank columns apart, top-left cell at (row, column). Values the callers
  // never pass: rows or columns below 1 are 1, a gap below 0 is 0; top and
  // current are moved into 1..count; with no items every cell is blank, the
  // arrows do nothing and every left press returns 1000. An item shorter than
  // item 1 is padded with blanks. Results as ListPick's.
  void GridPick(GridPickCall& call);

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
