// The screen as the web page receives it: rectangles of indexed pixels with
// their palette, compressed with zlib, in one binary message a frame.
//
// A message: u16 image width, u16 image height (little-endian), then
// sections to its end. A section: u8 layer, u16 rectangle count, each
// rectangle as u16 x, y, width, height; u16 colour count (0: the pixels are
// RGB triples, for a rectangle set of more than 256 colours), the colours as
// RGB triples; u32 length and that many bytes of zlib data that inflate to
// the pixels of every rectangle in turn, row by row (one byte an index, or
// three for RGB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/common/screen_image.h"

namespace frontend::web {

// The layers of a message. The base image holds the screen with blinking
// characters shown and no cursor; the page draws the other two over it in
// their phases, on its own clock: a layer section replaces that layer.
enum class Layer : uint8_t {
  kBase = 0,      // rectangles of the screen that changed
  kBlinkOff = 1,  // the blinking cells in their hidden phase
  kCursorOn = 2,  // the cursor's cell in its shown phase
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The parts of after that differ from before (the same size): in bands of
// bandHeight rows, the columns from the first to the last changed pixel of
// the band. Empty when nothing changed.
std::vector<Rect> ChangedBands(const Image& before, const Image& after, int bandHeight = 16);
// The same, looking only inside area.
std::vector<Rect> ChangedBands(const Image& before, const Image& after, const Damage& area, int bandHeight = 16);

// The cells (cellWidth x cellHeight) in which a and b (the same size)
// differ, runs of neighbouring cells of a row joined into one rectangle.
std::vector<Rect> DifferingCells(const Image& a, const Image& b, int cellWidth, int cellHeight);

// Starts a message for an image of that size.
std::string BeginMessage(int width, int height);
// Appends a section with those rectangles of image.
void AppendSection(std::string& message, Layer layer, const Image& image, const std::vector<Rect>& rects);

}  // namespace frontend::web
