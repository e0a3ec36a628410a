/*
 * Reduces RGB colours to what CGA, EGA and DAC hardware can show, and builds the CGA and default
 * palettes. DAC and EGA colours are rounded one primary at a time, while CGA colours and palette
 * entries need a search by squared distance.
 */
#include "gfx/palette.h"

namespace gfx {

const std::array<Rgb, 16>& CgaColours() {
  // clang-format off
  static constexpr std::array<Rgb, 16> kColours = {{
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  }};
  // clang-format on
  return kColours;
}

Rgb DacColour(Rgb c) {
  auto six = [](uint8_t v) {
    // The top two of the six bits kept refill the low end, so full scale survives: FFh stays FFh,
    // and 80h becomes 82h.
    const uint8_t d = v >> 2;
    return uint8_t((d << 2) | (d >> 4));
  };
  return {six(c.r), six(c.g), six(c.b)};
}

Rgb EgaColour(Rgb c) {
  // Each primary to the nearest of 00h, 55h, AAh, FFh: the 64 colours are the
  // full grid, so this is the nearest colour.
  auto two = [](uint8_t v) { return uint8_t(((v + 0x2A) / 0x55) * 0x55); };
  return {two(c.r), two(c.g), two(c.b)};
}

namespace {

template <class Colours>
int Nearest(const Colours& colours, int count, Rgb c) {
  // The start value exceeds the largest possible distance, 3 * 255 * 255 = 195075; with a count of
  // 0 the result is index 0.
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const Rgb& k = colours[size_t(i)];
    const int dr = c.r - k.r, dg = c.g - k.g, db = c.b - k.b;
    const int d = dr * dr + dg * dg + db * db;
    // Strictly less, so among equally near colours the lowest index wins.
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

}  // namespace

Rgb NearestCga(Rgb c) { return CgaColours()[size_t(Nearest(CgaColours(), 16, c))]; }

int NearestIndex(const Palette& palette, Rgb c) { return Nearest(palette.colours, palette.count, c); }

std::array<Rgb, 4> CgaPalette(int background, int palette, bool bright) {
  const auto& k = CgaColours();
  const int add = bright ? 8 : 0;
  // Steps of 2 from here give 2, 4, 6 or 3, 5, 7; bright adds 8, making 11, 13, 15 of the latter.
  const int first = palette ? 3 : 2;  // cyan, magenta, white / green, red, brown
  return {k[size_t(background & 15)], k[size_t(first + add)], k[size_t(first + 2 + add)], k[size_t(first + 4 + add)]};
}

Palette DefaultPalette() {
  Palette p;
  for (int i = 0; i < 16; ++i) p.colours[size_t(i)] = CgaColours()[size_t(i)];
  for (int i = 16; i < 256; ++i) {
    // Spreads 240 greys over the full range: entry 16 is 0, 136 is 128 and 255 is 255.
    const uint8_t v = uint8_t((i - 16) * 255 / 239);
    p.colours[size_t(i)] = {v, v, v};
  }
  p.count = 256;
  return p;
}

}  // namespace gfx
