// Scaling of the screen image into a window's pixels, for the whole box or
// only the window pixels that show a changed part of the image; both give
// the same pixels, so a part drawn alone matches the whole frame.
//
// Each axis on its own: where the box is a whole multiple of the image
// (rows doubled, a 640 x 480 mode in 1280 x 960) every image pixel becomes
// that many window pixels, sharp; otherwise each window pixel is the mean of
// the image pixels under it, weighted by the share of its area that each
// covers (an area filter, the limit of a whole-number pre-scale followed by a
// linear filter). No image pixel is dropped or doubled at any size: a stroke
// one pixel wide shows with the weight of its width, at 1.48 times as one
// full window pixel and a part, below 1 times as a fainter one.
#pragma once

#include <cstdint>

#include "frontend/common/fit.h"
#include "frontend/common/screen_image.h"

namespace frontend {

// The window pixels (inside box) whose area covers part of the image pixels
// of damage; an empty box for empty damage.
Box WindowPixelsOf(const Box& box, int imageWidth, int imageHeight, const Damage& damage);

// Writes the window pixels of rect (inside box) from the image into pixels,
// the window's 0x00RRGGBB pixels with pitch pixels from one row to the next.
void ScaleInto(const Image& image, const Box& box, const Box& rect, uint32_t* pixels, int pitch);

}  // namespace frontend
