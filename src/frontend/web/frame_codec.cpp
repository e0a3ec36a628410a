/*
 * Finds where two images of the same size differ and packs rectangles of pixels into a binary
 * message. ChangedBands and DifferingCells give the rectangles, by bands of rows or by character
 * cells. BeginMessage must come first, as it writes the image size; each AppendSection then adds
 * one layer, with a palette if the colours allow it, and compresses the pixels. The functions
 * share no state: the message string carries everything between them.
 */
#include "frontend/web/frame_codec.h"

#include <zlib.h>

#include <algorithm>
#include <unordered_map>

namespace frontend::web {
namespace {

// Low byte first: 640 (0x0280) goes out as 80 02. Only the low 16 bits are kept, so sizes,
// coordinates and counts must stay below 65536.
void Put16(std::string& out, int v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// x1 is exclusive. The caller keeps the row and columns inside both images; nothing is checked
// here.
bool RowDiffers(const Image& a, const Image& b, int y, int x0, int x1) {
  const uint32_t* pa = &a.pixels[size_t(y) * size_t(a.width)];
  const uint32_t* pb = &b.pixels[size_t(y) * size_t(b.width)];
  return !std::equal(pa + x0, pa + x1, pb + x0);
}

}  // namespace

std::vector<Rect> ChangedBands(const Image& before, const Image& after, int bandHeight) {
  return ChangedBands(before, after, {0, 0, after.width, after.height}, bandHeight);
}

std::vector<Rect> ChangedBands(const Image& before, const Image& after, const Damage& area, int bandHeight) {
  std::vector<Rect> rects;
  const int w = after.width;
  // The area may reach past the image, so it is cut to it first; nothing left gives no rectangles.
  const int x0 = std::max(0, area.left), x1 = std::min(w, area.right);
  const int y0 = std::max(0, area.top), y1 = std::min(after.height, area.bottom);
  if (x0 >= x1 || y0 >= y1) return rects;
  // Bands lie on multiples of bandHeight whatever the area: with 16, an area from row 20 starts in
  // the band at 16. bandHeight must be positive.
  for (int top = y0 / bandHeight * bandHeight; top < y1; top += bandHeight) {
    const int bottom = std::min(after.height, top + bandHeight);
    // An empty span, left at the far right and right at the far left. Each row then searches only
    // the columns outside the span found so far, so it can only widen, and left < right holds only
    // once a pixel differed.
    int left = x1, right = x0;
    for (int y = std::max(top, y0); y < std::min(bottom, y1); ++y) {
      const uint32_t* pa = &before.pixels[size_t(y) * size_t(w)];
      const uint32_t* pb = &after.pixels[size_t(y) * size_t(w)];
      int x = x0;
      while (x < left && pa[x] == pb[x]) ++x;
      if (x < left) left = x;
      int r = x1;
      while (r > right && pa[r - 1] == pb[r - 1]) --r;
      if (r > right) right = r;
    }
    // The rectangle takes the band's full height, though rows outside the area were not compared.
    if (left < right) rects.push_back({left, top, right - left, bottom - top});
  }
  return rects;
}

std::vector<Rect> DifferingCells(const Image& a, const Image& b, int cellWidth, int cellHeight) {
  std::vector<Rect> rects;
  // A cell size of zero would keep the loops below from advancing. Partial cells at the right and
  // bottom edges are not looked at.
  if (cellWidth <= 0 || cellHeight <= 0) return rects;
  for (int top = 0; top + cellHeight <= a.height; top += cellHeight) {
    Rect run;
    for (int left = 0; left + cellWidth <= a.width; left += cellWidth) {
      bool differs = false;
      for (int y = top; y < top + cellHeight && !differs; ++y) differs = RowDiffers(a, b, y, left, left + cellWidth);
      // A run grows only when the differing cell adjoins it: with 8-pixel cells, those at 8 and 16
      // become one rectangle of width 16, and one at 32 starts another.
      if (differs && run.width > 0 && run.x + run.width == left) {
        run.width += cellWidth;
      } else if (differs) {
        if (run.width > 0) rects.push_back(run);
        run = {left, top, cellWidth, cellHeight};
      }
    }
    if (run.width > 0) rects.push_back(run);
  }
  return rects;
}

std::string BeginMessage(int width, int height) {
  std::string m;
  Put16(m, width);
  Put16(m, height);
  return m;
}

void AppendSection(std::string& message, Layer layer, const Image& image, const std::vector<Rect>& rects) {
  message.push_back(char(layer));
  Put16(message, int(rects.size()));
  size_t count = 0;
  for (const Rect& r : rects) {
    Put16(message, r.x), Put16(message, r.y), Put16(message, r.width), Put16(message, r.height);
    count += size_t(r.width) * size_t(r.height);
  }
  // The colours of the rectangles in the order they first appear.
  std::unordered_map<uint32_t, uint8_t> index;
  std::vector<uint32_t> colours;
  std::string pixels;
  pixels.reserve(count);
  bool indexed = true;
  for (const Rect& r : rects) {
    for (int y = r.y; y < r.y + r.height && indexed; ++y) {
      const uint32_t* row = &image.pixels[size_t(y) * size_t(image.width)];
      for (int x = r.x; x < r.x + r.width; ++x) {
        // A new colour gets the palette's size before it is added as its index. For a 257th colour
        // that number would wrap to 0, but the branch below gives up indexing before it is used;
        // exactly 256 colours still fit.
        auto [it, added] = index.try_emplace(row[x], uint8_t(colours.size()));
        if (added) {
          if (colours.size() == 256) {
            indexed = false;
            break;
          }
          colours.push_back(row[x]);
        }
        pixels.push_back(char(it->second));
      }
    }
  }
  // Drops the partial palette and pixels and starts again with three bytes a pixel. The empty
  // palette writes a colour count of 0, which is how the reader recognises RGB.
  if (!indexed) {
    colours.clear();
    pixels.clear();
    pixels.reserve(count * 3);
    for (const Rect& r : rects)
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
          const uint32_t c = image.At(x, y);
          pixels.push_back(char(c >> 16)), pixels.push_back(char(c >> 8)), pixels.push_back(char(c));
        }
  }
  Put16(message, int(colours.size()));
  for (uint32_t c : colours) {
    message.push_back(char(c >> 16));
    message.push_back(char(c >> 8));
    message.push_back(char(c));
  }
  // compressBound gives the most the output can need. compress2 then sets size to the bytes really
  // written, so the string is cut to that before its length goes into the message.
  uLongf size = compressBound(uLong(pixels.size()));
  std::string packed(size, '\0');
  // Level 1: the link is local or fast, and frames must leave at once.
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(pixels.data()),
            uLong(pixels.size()), 1);
  packed.resize(size);
  Put32(message, uint32_t(packed.size()));
  message += packed;
}

}  // namespace frontend::web
