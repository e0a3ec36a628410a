/*
 * Gives a picture as RGB triples, copying 24-bit data whole and looking colour numbers up in the
 * palette.
 */
#include "gfx/canvas.h"

namespace gfx {

void Surface::ToRgb(std::vector<uint8_t>& out) const {
  if (!rgb.empty()) {
    out = rgb;
    return;
  }
  out.resize(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const Rgb& c = palette.colours[pixels[i]];
    out[3 * i] = c.r;
    out[3 * i + 1] = c.g;
    out[3 * i + 2] = c.b;
  }
}

}  // namespace gfx
