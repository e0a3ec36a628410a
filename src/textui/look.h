// The look that every screen shares: the code page 437 characters they draw
// with, the colour attributes by what they show, and the shadowed window.
#pragma once

#include <cstdint>
#include <string_view>

#include "textui/screen.h"

namespace textui {

// Characters of code page 437.
inline constexpr uint8_t kNoCharacter = 0;   // shows as a blank
inline constexpr uint8_t kArrowUp = 30;      // ▲
inline constexpr uint8_t kArrowDown = 31;    // ▼
inline constexpr uint8_t kShade = 176;       // ░
inline constexpr uint8_t kVertical = 179;    // │
inline constexpr uint8_t kBranch = 195;      // ├
inline constexpr uint8_t kLastBranch = 192;  // └
inline constexpr uint8_t kHorizontal = 196;  // ─
inline constexpr uint8_t kFullBlock = 219;   // █

// Colours 0..15 of the text palette.
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kLightRed = 12;

// Attribute bytes (background × 16 + foreground).
inline constexpr int kWindowColour = 79;     // white on red: frames, window insides, titles
inline constexpr int kShadowColour = 9;      // light blue on black, with kShade
inline constexpr int kListGround = 68;       // red on red: behind the items of a list
inline constexpr int kItemColour = 71;       // light grey on red: a picker's items
inline constexpr int kHighlightColour = 26;  // light green on blue: the highlight bar, the input field
inline constexpr int kMessageColour = 10;    // light green on black: messages
inline constexpr int kMessageCover = 51;     // cyan on cyan: blanks over a message on the cyan screen
inline constexpr int kScrollColour = 10;     // light green on black: a scroll column's arrows and track

// DrawBox styles.
inline constexpr int kSingleLine = 1;

// The screens' 25 rows; transient messages stand on the last, below the
// windows, for 20 clock ticks.
inline constexpr int kScreenRows = 25;
inline constexpr int kMessageRow = kScreenRows;
inline constexpr int16_t kMessageTicks = 20;

// A window framed at top..bottom, left..right over its shadow: the shade as a
// block one row down and one column right of the frame, then text (if any)
// from the first cell inside the frame, which may run under the frame's right
// side, then the single-line frame over both.
void DrawShadowedWindow(Screen& screen, int top, int left, int bottom, int right, std::string_view text = {});

}  // namespace textui
