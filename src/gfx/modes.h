// The kit's video modes 0..29: geometry, colours and how the hardware makes
// the colours of each.
#pragma once

#include <cstdint>

namespace gfx {

// How a mode's colour numbers become the colours on the monitor.
enum class PaletteKind {
  kText,     // a text mode: no graphics page
  kMono,     // black and white
  kCga,      // CGA's fixed four-colour palettes
  kCgaGrey,  // mode 5: the four greys
  kTandy,    // the Tandy's palette registers over the 16 CGA colours
  kEga,      // EGA modes: 64 colours on an EGA, the DAC on a VGA
  kDac,      // MCGA/VGA DAC, 6 bits a primary
};

struct ModeSpec {
  int16_t mode = -1;
  int width = 0;    // pixels, or text columns
  int height = 0;   // pixels, or text rows
  int colours = 0;  // colour numbers of the graphics page (2, 4, 16, 256)
  uint8_t biosMode = 0;
  PaletteKind palette = PaletteKind::kText;
  int bitsPerPixel = 0;  // as stored in video memory, for the page size
  bool Text() const { return palette == PaletteKind::kText; }
  // Mode 12 is a graphics mode in which the kit shows no pictures.
  bool ShowsPictures() const { return !Text() && mode != 12; }
  int PageBytes() const { return Text() ? width * height * 2 : width * height * bitsPerPixel / 8; }
};

inline constexpr int16_t kModeCount = 30;
inline constexpr int16_t kColourTextMode = 3;  // 80 × 25 colour text

// The mode's facts, or nullptr for a number that is not a kit mode (modes
// 0..29 are all defined).
const ModeSpec* FindMode(int16_t mode);

}  // namespace gfx
