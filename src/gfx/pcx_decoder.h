// PCX versions 0 to 5: the 128-byte header, the palettes (header EGA palette,
// CGA background and palette bytes, the 256-colour palette after the 0Ch
// marker at the end) and the scan lines, decoded one at a time into a
// clipped canvas.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/canvas.h"
#include "gfx/pcx_rle.h"
#include "gfx/reader.h"

namespace gfx {

enum class PcxLayout {
  kUnsupported,
  kPacked,      // one plane of 1, 2, 4 or 8 bits a pixel
  kPlanar,      // 1 bit a pixel in 2 to 4 planes
  kTrueColour,  // 8 bits in 3 planes (red, green, blue)
};

struct PcxHeader {
  int version = 0;
  int encoding = 0;  // 1 run-length, 0 none
  int bitsPerPixel = 0;
  int planes = 0;
  int bytesPerLine = 0;
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int width = 0;   // 0 when Xmax is below Xmin
  int height = 0;  // 0 when Ymax is below Ymin
  uint8_t raw[128] = {};
  PcxLayout Layout() const;
  // Bits of a colour number: 1, 2, 3, 4 or 8 (24 for true colour, 0 unsupported).
  int ColourBits() const;
};

inline constexpr uint8_t kPcxManufacturer = 10;

// False when the first byte is not 10.
bool ParsePcxHeader(const uint8_t* raw128, PcxHeader& header);

// The picture's colours. For a 256-colour picture this reads the palette at
// the end of the file (greys when its marker is missing) and returns the
// reader to the first scan line.
Palette ReadPcxPalette(const PcxHeader& header, BufferedReader& reader);

enum class PcxStatus { kOk, kUnsupported, kCutShort };

// Decodes the scan lines (the reader stands at offset 128) into canvas with
// the picture's top left at (x0, y0), clipped; stops below the canvas.
PcxStatus DecodePcx(BufferedReader& reader, const PcxHeader& header, const Canvas& canvas, int x0, int y0);

// A true-colour picture's scan lines (the reader stands at offset 128) as
// RGB triples into canvas with its top left at (x0, y0), clipped; stops
// below the canvas.
PcxStatus DecodePcxRgb(BufferedReader& reader, const PcxHeader& header, const RgbCanvas& canvas, int x0, int y0);

// The picture at its own size; true colour into surface.rgb. With the
// vector routines of simd or the best level below it that the processor runs.
bool DecodePcx(ByteSource& source, Surface& surface, std::string& error, PcxSimd simd = BestPcxSimd());

}  // namespace gfx
