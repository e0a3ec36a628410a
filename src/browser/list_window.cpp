/*
 * Draws the scroll column beside a list and turns a mouse result on it into a page step for the
 * calling screen.
 */
#include "browser/list_window.h"

#include "textui/input_loop.h"
#include "textui/look.h"

namespace browser {

using textui::kArrowDown;
using textui::kArrowUp;
using textui::kLeftOffItems;
using textui::kScrollColour;
using textui::kShade;
using textui::Screen;

void DrawScrollColumn(Screen& screen, int column) {
  screen.FillBox(kListTop, column, kListTop, column, kScrollColour, kArrowUp);
  screen.FillBox(kListBottom, column, kListBottom, column, kScrollColour, kArrowDown);
  screen.FillBox(kListTop + 1, column, kListBottom - 1, column, kScrollColour, kShade);
}

int ScrollColumnStep(int16_t result, int16_t row, int16_t column, int scrollColumn) {
  if (result < kLeftOffItems) return 0;
  if (row < kListTop || row > kListBottom || column != scrollColumn) return 0;
  // The list spans rows 8 to 21, so rows 8 to 13 give -1 and 14 to 21 give +1.
  return row <= kLastPageUpRow ? -1 : 1;
}

}  // namespace browser
