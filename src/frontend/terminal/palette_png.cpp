/*
 * Encodes a page of palette indices as an 8-bit PNG in memory: libpng hands its output piece by
 * piece to Append, which gathers it in the string returned.
 */
#include "frontend/terminal/iterm.h"

#include <png.h>

#include <vector>

namespace frontend {
namespace {

void Append(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

}  // namespace

std::string PalettePng(const PageImage& page) {
  if (!page.pixels || page.width <= 0 || page.height <= 0) return {};
  std::string out;
  std::vector<png_byte> row(size_t(page.width));
  png_color palette[256];
  // The casts keep the low byte of each shift: 0x12AB34 gives red 0x12, green 0xAB, blue 0x34.
  for (size_t i = 0; i < 256; ++i)
    palette[i] = {png_byte(page.palette[i] >> 16), png_byte(page.palette[i] >> 8), png_byte(page.palette[i])};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  // An error in a later libpng call jumps back here, so both structs are freed and the partly
  // written PNG is dropped for an empty string.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, png_uint_32(page.width), png_uint_32(page.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  // Fast compression: the picture is on its way to a terminal.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* from = page.pixels + size_t(y) * size_t(page.width);
    // The mask drops index bits before the lookup: with 0x0F, pixel 0x1F takes entry 0x0F.
    for (int x = 0; x < page.width; ++x) row[size_t(x)] = png_byte(from[x] & page.mask);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace frontend
