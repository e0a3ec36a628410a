/*
 * Keeps a cursor of its own on page 0 and turns text lines into coloured cells, scrolling once row
 * 24 is passed. Clearing and writing both finish by moving the BIOS cursor to the same place.
 */
#include "textui/console.h"

namespace textui {

namespace {
constexpr int kConsoleRows = 24;
}

void Console::SetTextColours(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 7;
}

void Console::ClearScreen() {
  screen_.FillBox(1, 1, kConsoleRows, screen_.Columns(), Attribute(), ' ');
  row_ = 1;
  column_ = 1;
  PlaceBiosCursor();
}

void Console::WriteLine(std::string_view text) {
  const int columns = screen_.Columns();
  for (char ch : text) {
    // The wrap waits for the next character, so on 80 columns a line of exactly 80 characters
    // takes one row and leaves no blank row after it.
    if (column_ > columns) {
      column_ = 1;
      if (++row_ > kConsoleRows) {
        ScrollUp();
        row_ = kConsoleRows;
      }
    }
    screen_.FillBox(row_, column_, row_, column_, Attribute(), uint8_t(ch));
    ++column_;
  }
  column_ = 1;
  if (++row_ > kConsoleRows) {
    ScrollUp();
    row_ = kConsoleRows;
  }
  PlaceBiosCursor();
}

void Console::ScrollUp() {
  if (screen_.videoSegment == 0) screen_.DetectDisplay();
  const int columns = screen_.Columns();
  BufferPos target = screen_.Page0Cell(1, 1);
  screen_.CopyCells(target, (kConsoleRows - 1) * columns, screen_.Page0Cell(2, 1), false);
  screen_.FillBox(kConsoleRows, 1, kConsoleRows, columns, Attribute(), ' ');
}

// The console counts from 1 and the BIOS from 0, so row 1, column 1 becomes 0, 0.
void Console::PlaceBiosCursor() { screen_.Pc().video.SetCursorPosition(0, uint8_t(row_ - 1), uint8_t(column_ - 1)); }

}  // namespace textui
