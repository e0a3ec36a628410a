// Direct access to the text-mode video buffer: display detection, the snow
// rule of the CGA, the cell operations, and boxes, fills and text on page 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/pc.h"

namespace textui {

// Display type codes that DetectDisplay yields.
enum : uint16_t {
  kDisplayMda = 1,
  kDisplayHercules = 2,
  kDisplayCga = 3,
  kDisplayEgaMono = 4,
  kDisplayEgaColour = 5,
  kDisplayVgaMonoText = 6,
  kDisplayVgaColour = 7,
  kDisplayMcgaMono = 8,
  kDisplayMcgaColour = 9,
  kDisplayEga200 = 10,
  kDisplayVgaMonoInColour = 11,
};

// A place in the text buffer that the cell operations write or read and step past.
struct BufferPos {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

class Screen {
 public:
  explicit Screen(machine::Pc& pc) : pc_(pc) {}

  // Screen state, all zero until the first drawing call detects the display.
  uint16_t videoSegment = 0;
  uint16_t snowPort = 0;
  uint16_t displayType = 0;
  uint8_t mouseCellWidth = 0;
  uint8_t mouseCellHeight = 0;

  void DetectDisplay();
  void MouseCellSize();

  // Cell operations; each access obeys the snow rule.
  void PutCell(BufferPos& target, uint16_t cell);
  void PutByte(BufferPos& target, uint8_t value);
  void PutText(BufferPos& target, int count, const char* chars, uint8_t attribute);
  void FillCells(BufferPos& target, int count, uint16_t cell);
  // Copies count cells from source to target; descending walks from the last
  // cell back, which is how a run is shifted one cell to the right.
  void CopyCells(BufferPos& target, int count, BufferPos source, bool descending);
  uint16_t GetCell(BufferPos& source);
  uint8_t GetByte(BufferPos& source);

  // Boxes, fills and text on display page 0. Colour 255 writes characters only.
  void DrawBox(int top, int left, int bottom, int right, int style, int colour);
  void FillBox(int top, int left, int bottom, int right, int colour, int character);
  void PrintAt(std::string_view text, int row, int column, int colour);

  // Text columns of the current mode, as the BIOS reports them.
  int Columns() const;
  // Paragraph of the active display page (videoSegment + page × regen size / 16).
  uint16_t ActivePageSegment() const;
  // The cell (1-based row and column) on page 0, or on the active page.
  BufferPos Page0Cell(int row, int column) const;
  BufferPos ActivePageCell(int row, int column) const;

  machine::Pc& Pc() { return pc_; }

 private:
  // One access under the snow rule: wait for the start of a retrace with
  // interrupts masked when snowPort says so.
  void BeginAccess();
  void EndAccess();
  void Cell(BufferPos& pos, uint8_t character, int colour);
  // count cells, cellAt(i) the i-th, as PutCell puts them one at a time.
  void PutCells(BufferPos& target, int count, const auto& cellAt);

  machine::Pc& pc_;
};

}  // namespace textui
