/*
 * Converts between 0x00RRGGBB words and packed RGB bytes, leaving the file format to libpng's
 * simplified API. Both directions use PNG_FORMAT_RGB, so colours survive a write and a read back,
 * while the top byte of each word does not.
 */
#include "frontend/common/png_file.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace frontend {

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  std::vector<uint8_t> rgb(size_t(image.width) * size_t(image.height) * 3);
  // Both bounds are checked: missing pixels stay black and surplus ones are ignored.
  for (size_t i = 0; i < image.pixels.size() && 3 * i + 2 < rgb.size(); ++i) {
    const uint32_t p = image.pixels[i];
    rgb[3 * i] = uint8_t(p >> 16), rgb[3 * i + 1] = uint8_t(p >> 8), rgb[3 * i + 2] = uint8_t(p);
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    error = "cannot write " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Image& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = "cannot read " + path + ": " + png.message;
    return false;
  }
  // Chosen after the header is read and before PNG_IMAGE_SIZE, which depends on it; libpng then
  // converts the file's own format to three bytes a pixel.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    error = "cannot read " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  // The caller's image changes only from here on, so a failed read leaves it as it was.
  image.width = int(png.width);
  image.height = int(png.height);
  image.pixels.resize(size_t(image.width) * size_t(image.height));
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return true;
}

}  // namespace frontend
