// Nearest-pixel scaling of the screen image into the window's pixels, for
// the whole box or only the window pixels that show a changed part of the
// image: both sample alike, so a part drawn alone matches the whole frame.
#pragma once

#include <cstdint>

#include "frontend/common/screen_image.h"
#include "frontend/window/fit.h"

namespace frontend {

// Window pixel (x, y) in box shows the image pixel under its centre:
// ((x - box.x + 1/2) * image width / box.width, likewise down), rounded down.
//
// The window pixels (inside box) that show the image pixels of damage; an
// empty box for empty damage.
Box WindowPixelsOf(const Box& box, int imageWidth, int imageHeight, const Damage& damage);

// Writes the window pixels of rect (inside box) from the image into pixels,
// the window's 0x00RRGGBB pixels with pitch pixels from one row to the next.
void ScaleInto(const Image& image, const Box& box, const Box& rect, uint32_t* pixels, int pitch);

}  // namespace frontend
