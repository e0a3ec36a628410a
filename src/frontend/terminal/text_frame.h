// A frame of terminal cells made from the PC's text page: the page centred,
// the mouse pointer laid over it, the BIOS cursor; or a notice when the
// terminal is too small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/common/text_page.h"  // kTextRows

namespace machine {
class Pc;
}

namespace frontend {

// One terminal cell: a code page 437 byte and its colours (VGA numbers).
struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool blink = false;
  bool underline = false;
  bool plain = true;  // outside the page: the terminal's own colours
  bool operator==(const Cell&) const = default;
};

enum class CursorStyle { kUnderline, kBlock };

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<Cell> cells;
  bool cursorVisible = false;
  int cursorRow = 0;  // 0-based terminal cells
  int cursorColumn = 0;
  CursorStyle cursorStyle = CursorStyle::kUnderline;

  Frame() = default;
  Frame(int w, int h) : width(w), height(h), cells(size_t(w) * size_t(h)) {}
  Cell& At(int row, int column) { return cells[size_t(row) * width + column]; }
  const Cell& At(int row, int column) const { return cells[size_t(row) * width + column]; }
};

// Where the page stands in a terminal of that size (0-based cells), and the
// page's size.
struct PageLayout {
  int left = 0;
  int top = 0;
  int columns = 80;
  int rows = kTextRows;
  bool fits = true;
};
PageLayout LayoutPage(int pageColumns, int terminalColumns, int terminalRows);

// The text page of the PC as a frame of the terminal's size. monochrome: a
// terminal without colours, which shows a monochrome mode's page as the
// monochrome adapter does and a colour mode's as MonochromeTerminalCell says.
Frame BuildTextFrame(const machine::Pc& pc, int terminalColumns, int terminalRows, bool monochrome = false);

// The cell an attribute byte gives in a colour mode, or on a monochrome one.
Cell CellFromAttribute(uint8_t ch, uint8_t attr, bool monochrome);

// The cell a colour mode's attribute gives on a terminal without colours,
// which shows normal (7 on 0), bright (15 on 0) and reverse (0 on 7) cells:
// reverse where the background is brighter than the foreground, bright for
// a bright foreground; a cell of one colour shows its background alone
// (blank, in reverse where the background is light). setApart: the cell's
// background differs from that of the cells above and below it, which
// share theirs (a highlight bar, an input field), and so the cell shows the
// other way round from its neighbours.
Cell MonochromeTerminalCell(uint8_t ch, uint8_t attr, bool setApart);

}  // namespace frontend
