// GIF 87a and 89a: the header and logical screen, colour tables, extension
// blocks, and the first image decoded line by line into a clipped canvas.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/canvas.h"
#include "gfx/lzw.h"
#include "gfx/reader.h"

namespace gfx {

struct GifScreen {
  int width = 0;
  int height = 0;
  uint8_t background = 0;
  bool hasGlobalTable = false;
  Palette global;
};

struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;      // colour number left untouched, or -1
  bool hasColourTable = false;  // local or global table present
  Palette palette;           // the table the image uses
  int minCodeSize = 0;
};

enum class GifStatus { kOk, kNotGif, kNoImage, kBroken };

class GifDecoder {
 public:
  explicit GifDecoder(BufferedReader& reader) : reader_(reader) {}

  // Signature ("GIF" in any case), version, logical screen, global table.
  GifStatus ReadScreen(GifScreen& screen);
  // Skips extensions (noting a graphic control's transparency) up to the
  // first image descriptor, and reads it with its colour table.
  GifStatus ReadImageHeader(GifImage& image);
  // Decodes the image data into canvas at (x0 + left, y0 + top), clipped;
  // stops once nothing more can become visible. kBroken when the data ended
  // early (what was decoded stays drawn).
  GifStatus DecodeImage(const GifImage& image, const Canvas& canvas, int x0 = 0, int y0 = 0);

 private:
  bool ReadColourTable(int entries, Palette& palette);
  bool SkipSubBlocks();

  BufferedReader& reader_;
  GifScreen screen_;
  LzwDecoder lzw_;
};

// The first image at the logical screen's size (background colour around it).
bool DecodeGif(ByteSource& source, Surface& surface, std::string& error);

}  // namespace gfx
