// Sixel images straight from the graphics page: the page holds at most 256
// colours, so each of its colours becomes a colour register and each pixel
// is sent in its own colour; nothing is quantised or dithered. The page is
// scaled by nearest pixels to the picture's area (by whole pixels where the
// area is a whole multiple of the page).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/terminal/picture.h"

namespace frontend {

// The graphics page as the adapter holds it.
struct PageImage {
  const uint8_t* pixels = nullptr;  // one colour number a pixel, row by row
  int width = 0, height = 0;
  int visibleRows = 0;                  // rows below these show black
  uint8_t mask = 0xFF;                  // the bits of a colour number the mode shows
  std::array<uint32_t, 256> palette{};  // 0xRRGGBB
};

// A sixel colour register's share of a primary: 0 to 100.
inline int SixelPercent(int value) { return (value * 100 + 127) / 255; }

class SixelEncoder {
 public:
  // The picture whole into the area (cells of cellWidth x cellHeight pixels).
  PictureBytes Picture(const PageImage& page, const PictureArea& area, int cellWidth, int cellHeight);
  // An animation's frame over the picture or frame before: only the cell
  // rows whose pixels changed, each run of them as an image of the columns
  // that changed, with the colours it uses; the whole picture when the
  // geometry changed or nothing was sent before. Nothing when nothing changed.
  PictureBytes Frame(const PageImage& page, const PictureArea& area, int cellWidth, int cellHeight);
  // The next frame is sent whole (the screen was cleared or a frame cut short).
  void Forget() { known_ = false; }

 private:
  // Takes the page's colours and pixels as numbers 0..256 (256: black
  // below the visible rows) and sets up the scale; true when the geometry
  // is the one of the last picture.
  bool Take(const PageImage& page, const PictureArea& area, int cellWidth, int cellHeight);
  // The picture as one image, from what Take set up.
  PictureBytes Whole();
  // Appends one image of the target pixels [x0, x1) x [y0, y1).
  void Encode(std::string& out, int x0, int y0, int x1, int y1);

  bool known_ = false;
  PictureArea area_;
  int cellWidth_ = 0, cellHeight_ = 0;
  int width_ = 0, height_ = 0;  // the page's
  int targetWidth_ = 0, targetHeight_ = 0;
  std::vector<uint16_t> pixels_, lastPixels_;
  std::array<uint32_t, 257> palette_{}, lastPalette_{};
  std::vector<int> columnOf_, rowOf_;  // target pixel -> page pixel
  // Encoding scratch: for each colour, the target columns it has in the band
  // and the six bits of each.
  std::array<std::vector<uint16_t>, 257> columns_;
  std::array<std::vector<uint8_t>, 257> bits_;
  std::vector<uint16_t> used_;
  std::array<int, 257> registerOf_{};
};

}  // namespace frontend
