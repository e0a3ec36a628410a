// The text colours of a screen clear and the console lines that the screens
// write from the top left: blanks and lines in those colours on page 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "textui/screen.h"

namespace textui {

class Console {
 public:
  explicit Console(Screen& screen) : screen_(screen) {}

  // Foreground 0..15 on background 0..7.
  void SetTextColours(int foreground, int background);
  uint8_t Attribute() const { return uint8_t((background_ & 7) * 16 + (foreground_ & 15)); }
  // Blanks in the text colours over rows 1 to 24, all columns; row 25, the
  // message row, stays. The console cursor goes to row 1, column 1.
  void ClearScreen();
  // Writes text at the console cursor in the text colours and ends the line:
  // the cursor goes to column 1 of the next row; past row 24 rows 1 to 24
  // scroll up one and the last of them is blanked.
  void WriteLine(std::string_view text);

  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

 private:
  void PlaceBiosCursor();
  void ScrollUp();

  Screen& screen_;
  int foreground_ = 7, background_ = 0;
  int row_ = 1, column_ = 1;
};

}  // namespace textui
