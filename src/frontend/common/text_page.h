// The active text page as a frontend shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace frontend {

inline constexpr int kTextRows = 25;

struct TextCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const TextCell&) const = default;
};

struct TextPage {
  int rows = kTextRows;
  int columns = 80;
  std::vector<TextCell> cells;  // rows × columns, row-major
  const TextCell& At(int row, int col) const { return cells[size_t(row) * columns + col]; }
};

// The cells of the active page, as the program wrote them.
TextPage ReadTextPage(const machine::Pc& pc);
// The same with the mouse pointer drawn over the cell under it:
// (cell AND screen mask) XOR cursor mask, while the driver shows it.
TextPage ReadTextPageWithPointer(const machine::Pc& pc);

// One UTF-8 line a row, each cell through the code page 437 table.
std::string PageAsUtf8(const TextPage& page);
// Two hex digits a cell, one line a row.
std::string PageAttributesAsHex(const TextPage& page);

}  // namespace frontend
