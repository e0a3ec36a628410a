// Where a decoder draws: rows of colour numbers, clipped to width x height.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/palette.h"

namespace gfx {

struct Canvas {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;  // rows that can become visible; the decoders stop below them
  int stride = 0;
  uint8_t mask = 0xFF;  // the bits of a colour number the page keeps
  // When set, each colour number of the image becomes map[number] (already
  // within mask): an image whose colours differ from the page's palette.
  const uint8_t* map = nullptr;
  uint8_t* Row(int y) const { return pixels + size_t(y) * size_t(stride); }
};

// Where a decoder draws in the file's own colours: 3 bytes a pixel.
struct RgbCanvas {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;  // bytes a row
  uint8_t* Row(int y) const { return pixels + size_t(y) * stride; }
};

// A picture in memory at its own size (tools and benchmarks).
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // colour numbers, width * height
  Palette palette;
  std::vector<uint8_t> rgb;  // set instead of pixels for a 24-bit picture
  Canvas View() { return {pixels.data(), width, height, width, 0xFF}; }
  // The picture as RGB, 3 bytes a pixel.
  void ToRgb(std::vector<uint8_t>& out) const;
};

// Pictures larger than this are refused by the in-memory decoders.
inline constexpr int64_t kMaxSurfacePixels = int64_t(1) << 26;

}  // namespace gfx
