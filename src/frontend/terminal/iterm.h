// iTerm2 pictures straight from the graphics page: an 8-bit palette PNG of
// the page at its own size (libpng, palette_png.cpp: in the program through
// the module picbrowse-png.so), which the terminal scales into the area; the
// colours exact, a fraction of the bytes of RGB pixels.
#pragma once

#include <string>

#include "frontend/terminal/picture.h"
#include "frontend/terminal/sixel.h"

namespace frontend {

// The page as a palette PNG; empty when libpng fails.
std::string PalettePng(const PageImage& page);

// The inline image of the page into the area; empty bytes when the page
// cannot go as a palette PNG (rows below the visible ones, which show black).
PictureBytes ItermPicture(const PageImage& page, const PictureArea& area);

}  // namespace frontend
