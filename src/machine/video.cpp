/*
 * Switches video modes and turns the graphics picture into RGB bytes. What a program may look up
 * itself (mode, columns, cursor, active page) lives in the BIOS data area and is read back from
 * there, while the pixels, the palette and the kind of mode are kept in fields. Text cells lie in
 * the PC's memory, so the renderer gives black for text mode. A mode switch raises modeVersion_.
 */
#include "machine/video.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "machine/bios_data.h"

namespace machine {

using bda::kActivePage;
using bda::kCharHeight;
using bda::kColumns;
using bda::kCrtcPort;
using bda::kCursorPositions;
using bda::kCursorShape;
using bda::kPageOffset;
using bda::kRegenSize;
using bda::kRowsMinusOne;
using bda::kSegment;
using bda::kVideoMode;

// Setting a mode here fills the BIOS data area, so memory must already be built.
Video::Video(Memory& memory, const AdapterProfile& profile) : memory_(memory), profile_(profile) {
  SetTextMode(profile.monochrome ? 7 : 3);
}

Video::CurrentMode Video::GetCurrentMode() const {
  return {memory_.Read8(kSegment, kVideoMode), uint8_t(memory_.Read16(kSegment, kColumns)),
          memory_.Read8(kSegment, kActivePage)};
}

uint16_t Video::TextSegment() const { return kitMode_ == 7 ? 0xB000 : 0xB800; }

uint16_t Video::ActivePageSegment() const {
  // The page offset is in bytes and a segment step is 16 bytes: offset 1000h in a colour mode
  // gives B800h + 100h = B900h.
  return uint16_t(TextSegment() + memory_.Read16(kSegment, kPageOffset) / 16);
}

bool Video::SetTextMode(uint8_t mode) {
  // Refused before anything is written, so the current mode stays whole.
  if (mode > 3 && mode != 7) return false;
  const bool mono = mode == 7;
  const uint16_t columns = mode <= 1 ? 40 : 80;
  memory_.Write8(kSegment, kVideoMode, mode);
  memory_.Write16(kSegment, kColumns, columns);
  memory_.Write16(kSegment, kRegenSize, columns == 40 ? 0x0800 : 0x1000);
  memory_.Write16(kSegment, kPageOffset, 0);
  for (int page = 0; page < 8; ++page) memory_.Write16(kSegment, uint16_t(kCursorPositions + 2 * page), 0);
  const uint8_t h = profile_.charHeight;
  // The BIOS's default underline cursor: the two lines above the cell's last one.
  memory_.Write16(kSegment, kCursorShape, uint16_t(((h - 2) << 8) | (h - 1)));
  if (h == 8) memory_.Write16(kSegment, kCursorShape, 0x0607);
  memory_.Write8(kSegment, kActivePage, 0);
  memory_.Write16(kSegment, kCrtcPort, mono ? 0x3B4 : 0x3D4);
  memory_.Write8(kSegment, kRowsMinusOne, 24);
  memory_.Write16(kSegment, kCharHeight, h);
  // Must be set before TextSegment() is called below, which picks the segment from it.
  kitMode_ = mode;
  text_ = true;
  // Blanks in light grey on black over the whole text buffer, a block of
  // cells at a time.
  static constexpr size_t kBlankBytes = 256;
  // Built at compile time; a cell is the character byte followed by its attribute byte.
  static constexpr auto kBlanks = [] {
    std::array<uint8_t, kBlankBytes> cells{};
    for (size_t at = 0; at < kBlankBytes; at += 2) {
      cells[at] = 0x20;
      cells[at + 1] = 0x07;
    }
    return cells;
  }();
  const uint16_t seg = TextSegment();
  // 128 blocks cover 32 KiB. From B000h in mode 7 this ends just below B800h.
  for (uint32_t off = 0; off < 0x8000; off += kBlankBytes)
    memory_.WriteBlock(seg, uint16_t(off), kBlanks.data(), kBlanks.size());
  pixels_.clear();
  graphics_ = {};
  ++modeVersion_;
  return true;
}

void Video::SetGraphicsMode(const GraphicsModeInfo& info) {
  graphics_ = info;
  // Zero, a negative number or more rows than the picture has means the full height, so rendering
  // cannot read rows beyond pixels_.
  if (graphics_.visibleRows <= 0 || graphics_.visibleRows > info.height) graphics_.visibleRows = info.height;
  kitMode_ = info.kitMode;
  text_ = false;
  // One byte a pixel, holding a palette index.
  pixels_.assign(size_t(info.width) * size_t(info.height), 0);
  palette_.fill(Rgb{});
  memory_.Write8(kSegment, kVideoMode, info.biosMode);
  memory_.Write16(kSegment, kColumns, info.columns);
  memory_.Write16(kSegment, kPageOffset, 0);
  memory_.Write8(kSegment, kActivePage, 0);
  // Raised for graphics switches, while SetTextMode raises modeVersion_ alone.
  ++graphicsVersion_;
  ++modeVersion_;
}

// Each page has one word, row high and column low: page 2, row 5, column 10 stores 050Ah at
// kCursorPositions + 4. The mask keeps the page within the eight words, so page 9 means page 1.
void Video::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  memory_.Write16(kSegment, uint16_t(kCursorPositions + 2 * (page & 7)), uint16_t((row << 8) | column));
}

uint8_t Video::CursorRow(uint8_t page) const {
  // The row is the word's high byte, which lies one byte after the column.
  return memory_.Read8(kSegment, uint16_t(kCursorPositions + 2 * (page & 7) + 1));
}

uint8_t Video::CursorColumn(uint8_t page) const {
  return memory_.Read8(kSegment, uint16_t(kCursorPositions + 2 * (page & 7)));
}

void Video::SetCursorShape(uint8_t start, uint8_t end) {
  memory_.Write16(kSegment, kCursorShape, uint16_t((start << 8) | end));
}

uint8_t Video::CursorStart() const { return memory_.Read8(kSegment, kCursorShape + 1); }
uint8_t Video::CursorEnd() const { return memory_.Read8(kSegment, kCursorShape); }

Video::EgaInfo Video::GetEgaInfo() const {
  if (!profile_.egaInfo) return {0, 0x10, 0, 0};
  return {profile_.egaMono, profile_.egaMemory, 0, profile_.egaSwitches};
}

Video::DisplayCombination Video::GetDisplayCombination() const {
  if (!profile_.dccSupported) return {0, 0, 0};
  return {0x1A, profile_.dccActive, 0};
}

// Sizes the buffer for the full height, three bytes a pixel, including rows below the visible
// ones.
void Video::RenderRgb(std::vector<uint8_t>& out) const {
  const int w = graphics_.width, h = graphics_.height;
  out.assign(size_t(w) * size_t(h) * 3, 0);
  RenderRgbRows(0, h, out.data());
}

// Row from goes to the start of out, which must have room for count rows of width * 3 bytes.
// Neither from nor count may be negative.
void Video::RenderRgbRows(int from, int count, uint8_t* out) const {
  const int w = graphics_.width;
  const size_t rowBytes = size_t(w) * 3;
  int rows = 0;
  if (!text_ && !pixels_.empty() && w > 0) {
    // Each colour as its three bytes in a word: a pixel is one four-byte
    // store, whose fourth byte the next pixel overwrites (the last of a
    // row is stored byte by byte).
    const uint8_t mask = uint8_t(graphics_.colours >= 256 ? 0xFF : graphics_.colours - 1);
    std::array<uint32_t, 256> words;
    for (size_t i = 0; i < words.size(); ++i) {
      // All 256 entries are filled, so any pixel byte is a valid index. With 16 colours the mask
      // is 15, and pixel value 17 takes palette entry 1.
      const Rgb& c = palette_[i & mask];
      words[i] = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
    }
    static_assert(std::endian::native == std::endian::little, "the bytes of a word go out lowest first");
    // With 350 visible rows, from 340 and count 20 copy 10 rows and leave 10 to be blacked; from
    // 400 gives -50, clamped to 0.
    rows = std::clamp(graphics_.visibleRows - from, 0, count);
    for (int y = 0; y < rows; ++y) {
      const uint8_t* src = pixels_.data() + size_t(from + y) * size_t(w);
      uint8_t* dst = out + size_t(y) * rowBytes;
      // Stops one pixel short, because a four-byte store for the last pixel would run past the
      // row, and on the last row past the caller's buffer.
      for (int x = 0; x + 1 < w; ++x) std::memcpy(dst + 3 * x, &words[src[x]], 4);
      const uint32_t last = words[src[w - 1]];
      dst[rowBytes - 3] = uint8_t(last);
      dst[rowBytes - 2] = uint8_t(last >> 8);
      dst[rowBytes - 1] = uint8_t(last >> 16);
    }
  }
  // Rows below the visible ones, and every row in text mode, are black.
  std::memset(out + size_t(rows) * rowBytes, 0, size_t(count - rows) * rowBytes);
}

}  // namespace machine
