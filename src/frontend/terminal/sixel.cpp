#include "frontend/terminal/sixel.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "frontend/terminal/frame_writer.h"

namespace frontend {
namespace {

constexpr uint16_t kBlack = 256;  // below the visible rows

void AppendNumber(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, size_t(end - digits));
}

// count sixels of one pattern: "!count" and the sixel once it pays.
void AppendRun(std::string& out, char sixel, int count) {
  if (count <= 0) return;
  if (count > 3) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(size_t(count), sixel);
  }
}

}  // namespace

bool SixelEncoder::Take(const PageImage& page, const PictureArea& area, int cellWidth, int cellHeight) {
  const int w = std::max(0, page.width), h = std::max(0, page.height);
  const int tw = std::max(1, area.columns) * std::max(1, cellWidth);
  const int th = std::max(1, area.rows) * std::max(1, cellHeight);
  const bool same = known_ && w == width_ && h == height_ && tw == targetWidth_ && th == targetHeight_ &&
                    cellWidth == cellWidth_ && cellHeight == cellHeight_ && area.left == area_.left &&
                    area.top == area_.top && area.columns == area_.columns && area.rows == area_.rows;
  if (!same) {
    width_ = w, height_ = h, targetWidth_ = tw, targetHeight_ = th;
    cellWidth_ = cellWidth, cellHeight_ = cellHeight, area_ = area;
    // Nearest pixels, each sampled at its centre: a whole multiple repeats
    // every page pixel the same number of times.
    columnOf_.resize(size_t(tw));
    rowOf_.resize(size_t(th));
    for (int x = 0; x < tw; ++x) columnOf_[size_t(x)] = int((int64_t(2 * x + 1) * w) / (int64_t(2) * tw));
    for (int y = 0; y < th; ++y) rowOf_[size_t(y)] = int((int64_t(2 * y + 1) * h) / (int64_t(2) * th));
  }
  lastPixels_.swap(pixels_);
  lastPalette_ = palette_;
  pixels_.resize(size_t(w) * size_t(h));
  const int visible = std::clamp(page.visibleRows, 0, h);
  for (int y = 0; y < h; ++y) {
    uint16_t* to = pixels_.data() + size_t(y) * size_t(w);
    if (y >= visible || !page.pixels) {
      std::fill(to, to + w, kBlack);
      continue;
    }
    const uint8_t* from = page.pixels + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) to[x] = uint16_t(from[x] & page.mask);
  }
  for (int i = 0; i < 256; ++i) palette_[size_t(i)] = page.palette[size_t(i)] & 0xFFFFFF;
  palette_[kBlack] = 0;
  return same;
}

void SixelEncoder::Encode(std::string& out, int x0, int y0, int x1, int y1) {
  // P2 = 1: pixels that no colour sets keep what the screen shows.
  out += "\x1bP0;1;0q\"1;1;";
  AppendNumber(out, x1 - x0);
  out += ';';
  AppendNumber(out, y1 - y0);
  // Every colour the image uses defined at its start, numbered from 0 in
  // colour order (as xterm shows them right; defined where first used,
  // some come out in other colours), in RGB, percent of each primary.
  registerOf_.fill(-1);
  std::array<bool, 257> used{};
  for (int y = rowOf_[size_t(y0)], yEnd = rowOf_[size_t(y1 - 1)]; y <= yEnd; ++y) {
    const uint16_t* row = pixels_.data() + size_t(y) * size_t(width_);
    for (int x = columnOf_[size_t(x0)], xEnd = columnOf_[size_t(x1 - 1)]; x <= xEnd; ++x) used[row[x]] = true;
  }
  int registers = 0;
  for (size_t colour = 0; colour < used.size(); ++colour) {
    if (!used[colour]) continue;
    registerOf_[colour] = registers++;
    out += '#';
    AppendNumber(out, registerOf_[colour]);
    const uint32_t rgb = palette_[colour];
    out += ";2;";
    AppendNumber(out, SixelPercent(int(rgb >> 16) & 0xFF));
    out += ';';
    AppendNumber(out, SixelPercent(int(rgb >> 8) & 0xFF));
    out += ';';
    AppendNumber(out, SixelPercent(int(rgb) & 0xFF));
  }
  std::vector<const uint16_t*> rows(6);
  for (int band = y0; band < y1; band += 6) {
    const int height = std::min(6, y1 - band);
    for (int k = 0; k < height; ++k)
      rows[size_t(k)] = pixels_.data() + size_t(rowOf_[size_t(band + k)]) * size_t(width_);
    // Each colour's columns in the band, left to right, with their six bits.
    used_.clear();
    for (int x = x0; x < x1; ++x) {
      const int column = columnOf_[size_t(x)];
      for (int k = 0; k < height; ++k) {
        const uint16_t colour = rows[size_t(k)][column];
        std::vector<uint16_t>& at = columns_[colour];
        if (at.empty()) used_.push_back(colour);
        if (at.empty() || at.back() != uint16_t(x - x0)) {
          at.push_back(uint16_t(x - x0));
          bits_[colour].push_back(0);
        }
        bits_[colour].back() = uint8_t(bits_[colour].back() | (1 << k));
      }
    }
    for (size_t u = 0; u < used_.size(); ++u) {
      const uint16_t colour = used_[u];
      out += '#';
      AppendNumber(out, registerOf_[colour]);
      std::vector<uint16_t>& at = columns_[colour];
      std::vector<uint8_t>& bits = bits_[colour];
      int next = 0;  // the column the next sixel goes to
      char run = 0;
      int count = 0;
      for (size_t i = 0; i < at.size(); ++i) {
        const int x = at[i];
        const char sixel = char('?' + bits[i]);
        if (x == next && sixel == run) {
          ++count;
        } else {
          AppendRun(out, run, count);
          AppendRun(out, '?', x - next);  // columns without this colour
          run = sixel, count = 1;
        }
        next = x + 1;
      }
      AppendRun(out, run, count);
      at.clear();
      bits.clear();
      if (u + 1 < used_.size()) out += '$';
    }
    if (band + 6 < y1) out += '-';
  }
  out += "\x1b\\";
}

PictureBytes SixelEncoder::Whole() {
  known_ = true;
  PictureBytes out;
  out.bytes = FrameWriter::MoveTo(area_.top, area_.left);
  Encode(out.bytes, 0, 0, targetWidth_, targetHeight_);
  out.end = "\x1b\\";
  return out;
}

PictureBytes SixelEncoder::Picture(const PageImage& page, const PictureArea& area, int cellWidth, int cellHeight) {
  if (page.width <= 0 || page.height <= 0) return {};
  Take(page, area, cellWidth, cellHeight);
  return Whole();
}

PictureBytes SixelEncoder::Frame(const PageImage& page, const PictureArea& area, int cellWidth, int cellHeight) {
  if (page.width <= 0 || page.height <= 0) return {};
  const bool wasKnown = known_;
  if (!Take(page, area, cellWidth, cellHeight) || !wasKnown || lastPixels_.size() != pixels_.size()) return Whole();
  // The page's rows that changed, each with the span of its columns that
  // did: a pixel changed when its colour number or that colour did.
  std::array<bool, 257> recoloured{};
  for (size_t c = 0; c < recoloured.size(); ++c) recoloured[c] = palette_[c] != lastPalette_[c];
  std::vector<int> first(size_t(height_), -1), last(size_t(height_), -1);
  for (int y = 0; y < height_; ++y) {
    const uint16_t* now = pixels_.data() + size_t(y) * size_t(width_);
    const uint16_t* before = lastPixels_.data() + size_t(y) * size_t(width_);
    for (int x = 0; x < width_; ++x)
      if (now[x] != before[x] || recoloured[now[x]]) {
        if (first[size_t(y)] < 0) first[size_t(y)] = x;
        last[size_t(y)] = x;
      }
  }
  // The same by cell rows of the target: the page columns that changed.
  std::vector<int> rowFirst(size_t(area.rows), -1), rowLast(size_t(area.rows), -1);
  for (int ty = 0; ty < targetHeight_; ++ty) {
    const int y = rowOf_[size_t(ty)];
    if (first[size_t(y)] < 0) continue;
    const size_t r = size_t(ty / cellHeight_);
    rowFirst[r] = rowFirst[r] < 0 ? first[size_t(y)] : std::min(rowFirst[r], first[size_t(y)]);
    rowLast[r] = std::max(rowLast[r], last[size_t(y)]);
  }
  PictureBytes out;
  for (int r = 0; r < area.rows;) {
    if (rowFirst[size_t(r)] < 0) {
      ++r;
      continue;
    }
    // A run of changed cell rows (one unchanged row between two runs is sent
    // with them: an image's start costs more than a row's sixels).
    int end = r + 1, lo = rowFirst[size_t(r)], hi = rowLast[size_t(r)];
    for (;;) {
      if (end < area.rows && rowFirst[size_t(end)] >= 0) {
        lo = std::min(lo, rowFirst[size_t(end)]), hi = std::max(hi, rowLast[size_t(end)]);
        ++end;
      } else if (end + 1 < area.rows && rowFirst[size_t(end + 1)] >= 0) {
        ++end;
      } else {
        break;
      }
    }
    // The target columns that show page columns lo..hi, in whole cells.
    int tx0 = 0, tx1 = targetWidth_;
    while (tx0 < targetWidth_ && columnOf_[size_t(tx0)] < lo) ++tx0;
    while (tx1 > tx0 && columnOf_[size_t(tx1 - 1)] > hi) --tx1;
    const int c0 = tx0 / cellWidth_, c1 = std::min(area.columns, (tx1 + cellWidth_ - 1) / cellWidth_);
    if (tx1 <= tx0 || c1 <= c0) {  // only pixels that the scale leaves out changed
      r = end;
      continue;
    }
    out.bytes += FrameWriter::MoveTo(area.top + r, area.left + c0);
    Encode(out.bytes, c0 * cellWidth_, r * cellHeight_, std::min(targetWidth_, c1 * cellWidth_),
           std::min(targetHeight_, end * cellHeight_));
    r = end;
  }
  out.end = "\x1b\\";
  return out;
}

}  // namespace frontend
