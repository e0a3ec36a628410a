// Pictures of the screen as PNG files (libpng).
#pragma once

#include <string>

#include "frontend/common/screen_image.h"

namespace frontend {

// Writes the image as an 8-bit RGB PNG; false with a one-line reason.
bool WritePng(const std::string& path, const Image& image, std::string& error);
// Reads an RGB or RGBA PNG back (for comparisons); false with a reason.
bool ReadPng(const std::string& path, Image& image, std::string& error);

}  // namespace frontend
