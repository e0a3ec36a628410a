// Picture palettes and the hardware's colours: the VGA DAC's 6 bits a
// primary, the EGA's 64 colours, CGA's fixed colours.
#pragma once

#include <array>
#include <cstdint>

#include "machine/video.h"

namespace gfx {

using machine::Rgb;

// The colours a picture file gives (or the decoder's default for it).
struct Palette {
  std::array<Rgb, 256> colours{};
  int count = 0;
  // Colours already chosen from CGA's fixed palettes (a CGA PCX picture).
  bool cga = false;
};

// The 16 colours of CGA (and the EGA's defaults).
const std::array<Rgb, 16>& CgaColours();
// A colour as the DAC shows it: 6 bits a primary, widened back to 8.
Rgb DacColour(Rgb c);
// The nearest of the EGA's 64 colours (2 bits a primary).
Rgb EgaColour(Rgb c);
// The nearest of the 16 CGA colours.
Rgb NearestCga(Rgb c);
// The entry of the palette's colours (count of them) nearest to c; 0 when
// it has none.
int NearestIndex(const Palette& palette, Rgb c);
// CGA palette of mode 4 with background (0..15), palette 0 or 1, intensity.
std::array<Rgb, 4> CgaPalette(int background, int palette, bool bright);
// The default palette for a picture without one: the 16 CGA colours, then greys.
Palette DefaultPalette();

}  // namespace gfx
