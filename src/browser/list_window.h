// The list window that the directory and file screens share: 14 lines from
// row 8, with a scroll column of arrows and track right of the list.
#pragma once

#include <cstdint>

#include "textui/screen.h"

namespace browser {

inline constexpr int16_t kListTop = 8;
inline constexpr int16_t kListLines = 14;
inline constexpr int16_t kListBottom = kListTop + kListLines - 1;
// A click on the scroll column at this row or above pages up, below it down.
inline constexpr int16_t kLastPageUpRow = 13;

// The up arrow, the track and the down arrow in the column, rows kListTop to kListBottom.
void DrawScrollColumn(textui::Screen& screen, int column);

// The page step that a picker result asks for on the scroll column in
// scrollColumn: a mouse result with the pointer's row and column there gives
// -1 on its upper rows, +1 on the lower ones; anything else 0. (A double click
// leaves row and column as the caller set them, on the list, so it never pages.)
int ScrollColumnStep(int16_t result, int16_t row, int16_t column, int scrollColumn);

}  // namespace browser
