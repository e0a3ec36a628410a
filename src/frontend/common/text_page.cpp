/*
 * Copies the active text page out of video memory into cells and turns such a copy into lines of
 * text or hex. The pointer is laid over the copy alone, so video memory keeps what the program
 * wrote.
 */
#include "frontend/common/text_page.h"

#include <vector>

#include "frontend/common/cp437.h"

namespace frontend {

TextPage ReadTextPage(const machine::Pc& pc) {
  TextPage page;
  // Any width other than 40 is read as 80 columns.
  page.columns = pc.video.GetCurrentMode().columns == 40 ? 40 : 80;
  page.cells.resize(size_t(page.rows) * page.columns);
  // The page's character and attribute bytes in one read.
  std::vector<uint8_t> bytes(page.cells.size() * 2);
  pc.memory.ReadBlock(pc.video.ActivePageSegment(), 0, bytes.data(), bytes.size());
  for (size_t i = 0; i < page.cells.size(); ++i) page.cells[i] = {bytes[2 * i], bytes[2 * i + 1]};
  return page;
}

TextPage ReadTextPageWithPointer(const machine::Pc& pc) {
  TextPage page = ReadTextPage(pc);
  if (!pc.mouse.PointerVisible()) return page;
  // Mouse units per column: x = 320 is column 40 of 80, or 20 of 40.
  const int unitX = page.columns == 80 ? 8 : 16;
  const int col = pc.mouse.X() / unitX, row = pc.mouse.Y() / 8;
  if (row < 0 || row >= page.rows || col < 0 || col >= page.columns) return page;
  TextCell& cell = page.cells[size_t(row) * page.columns + col];
  uint16_t word = uint16_t(cell.character | (cell.attribute << 8));
  // With masks 77FFh and 7700h, 0741h ('A' in 07h) becomes 7041h, the same letter in reverse.
  word = uint16_t((word & pc.mouse.ScreenMask()) ^ pc.mouse.CursorMask());
  cell = {uint8_t(word), uint8_t(word >> 8)};
  return page;
}

std::string PageAsUtf8(const TextPage& page) {
  std::string out;
  for (int r = 0; r < page.rows; ++r) {
    for (int c = 0; c < page.columns; ++c) out += Cp437ToUtf8(page.At(r, c).character);
    out += '\n';
  }
  return out;
}

std::string PageAttributesAsHex(const TextPage& page) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (int r = 0; r < page.rows; ++r) {
    for (int c = 0; c < page.columns; ++c) {
      uint8_t a = page.At(r, c).attribute;
      // High nibble first: 1Fh gives "1f".
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace frontend
