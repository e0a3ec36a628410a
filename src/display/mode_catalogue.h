// The video modes offered for GIF pictures: their facts, their menu lines and
// the automatic choice of a mode for a picture.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/kit.h"

namespace display {

struct CatalogueMode {
  int16_t mode;
  int16_t width;
  int16_t height;
  int16_t colours;            // 1 for the black-and-white modes
  std::string_view menuLine;  // 29 characters; the mode number in the first five
};

// The twenty modes in ascending mode number.
std::span<const CatalogueMode> Catalogue();
inline constexpr std::string_view kAutoMenuLine = "  99    Auto-detect     Mode ";
inline constexpr int16_t kAutoMode = 99;

// Mode 27 needs a 768 KB page.
inline constexpr int16_t kLargestMode = 27;
inline constexpr int16_t kLargestModeMemoryKb = 768;

// -1 for a number that is not in the catalogue.
int16_t ModeWidth(int16_t mode);
int16_t ModeHeight(int16_t mode);
int16_t ModeColors(int16_t mode);
// The mode's menu line, or empty for a number that is not in the catalogue.
std::string_view MenuLine(int16_t mode);

// The first mode in the order of preference that the hardware has and that
// is as wide, as high and as rich in colours as the picture; 0 when none.
// Mode 27 is skipped with less than 768 KB of video memory, as the menu
// refuses it there.
int16_t AutoPickMode(gfx::Kit& kit, int16_t width, int16_t height, int16_t colours);

}  // namespace display
