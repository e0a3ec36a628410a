// What the terminal's pictures take from libchafa: its terminal database,
// character art from RGB pixels, and its sixel and iTerm2 encoders where the
// page's own are not used. The picture code calls chafa only through this,
// and the program gets it from the module picbrowse-chafa.so the first time a
// picture is drawn, so that chafa and GLib are not loaded at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/terminal/picture.h"

namespace frontend {

// RGB pixels (3 bytes a pixel, rows rowStride bytes apart) drawn into
// columns x rows cells.
struct ArtCanvas {
  PictureProtocol protocol = PictureProtocol::kSymbols;
  int colours = 16777216;  // for character art: 16777216, 256, 16, 8 or 2
  const uint8_t* rgb = nullptr;
  int width = 0, height = 0, rowStride = 0;
  int columns = 1, rows = 1;
  int cellWidth = 0, cellHeight = 0;  // pixels of a cell, for sixel and iTerm2
  // An animation's frame: one thread, art undithered and without a
  // contrast stretch, sixels undithered.
  bool frame = false;
};

class ArtEngine {
 public:
  virtual ~ArtEngine() = default;
  // What the terminal database says of the terminal.
  virtual TerminalOffers Offers() const = 0;
  // The bytes chafa prints for the canvas: rows of character art ended by
  // newlines, or a sixel or iTerm2 image.
  virtual std::string Print(const ArtCanvas& canvas) = 0;
  // The canvas's character art as cells, row by row, rows cellStride cells apart.
  virtual void Cells(const ArtCanvas& canvas, ArtCell* cells, size_t cellStride) = 0;
};

// env: the environment (NULL-terminated), read by the terminal database.
// ascii: character art from ASCII characters only. nullptr with one line of
// reason when chafa cannot be had.
std::unique_ptr<ArtEngine> MakeArtEngine(char** env, bool ascii, std::string& error);

}  // namespace frontend
