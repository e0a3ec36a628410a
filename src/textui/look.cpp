/*
 * Builds a window from three layers painted back to front.
 */
#include "textui/look.h"

namespace textui {

void DrawShadowedWindow(Screen& screen, int top, int left, int bottom, int right, std::string_view text) {
  // The shade also fills the frame's inside, and shows wherever text does not cover it.
  screen.FillBox(top + 1, left + 1, bottom + 1, right + 1, kShadowColour, kShade);
  screen.PrintAt(text, top + 1, left + 1, kWindowColour);
  screen.DrawBox(top, left, bottom, right, kSingleLine, kWindowColour);
}

}  // namespace textui
