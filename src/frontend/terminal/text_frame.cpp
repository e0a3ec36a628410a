#include "frontend/terminal/text_frame.h"

#include <algorithm>
#include <string>

#include "frontend/terminal/frame_writer.h"
#include "machine/pc.h"

namespace frontend {

PageLayout LayoutPage(int pageColumns, int terminalColumns, int terminalRows) {
  PageLayout layout;
  layout.columns = pageColumns;
  layout.fits = terminalColumns >= pageColumns && terminalRows >= kTextRows;
  layout.left = std::max(0, (terminalColumns - pageColumns) / 2);
  layout.top = std::max(0, (terminalRows - kTextRows) / 2);
  return layout;
}

Cell CellFromAttribute(uint8_t ch, uint8_t attr, bool monochrome) {
  Cell cell;
  cell.ch = ch;
  cell.plain = false;
  cell.blink = (attr & 0x80) != 0;
  if (!monochrome) {
    cell.fg = attr & 0x0F;
    cell.bg = (attr >> 4) & 0x07;
    return cell;
  }
  // The monochrome adapter knows normal, bright, underlined, reverse and blank.
  const uint8_t fore = attr & 0x07, back = (attr >> 4) & 0x07;
  if (back == 7 && fore == 0) {
    cell.fg = 0, cell.bg = 7;
  } else if (fore == 0) {
    cell.fg = 0, cell.bg = 0;
    cell.ch = ' ';  // blank: nothing shows, on a terminal without colours either
  } else {
    cell.fg = (attr & 0x08) ? 15 : 7;
    cell.bg = 0;
    cell.underline = fore == 1;
  }
  return cell;
}

namespace {

// The grey a monochrome monitor would show for a text colour (Rec. 601 luma
// of its VGA colour), 0..255.
int Grey(int colour) {
  const uint32_t rgb = VgaColour(colour);
  return int((299 * (rgb >> 16) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000);
}

}  // namespace

Cell MonochromeTerminalCell(uint8_t ch, uint8_t attr, bool setApart) {
  Cell cell;
  cell.ch = ch;
  cell.plain = false;
  cell.blink = (attr & 0x80) != 0;
  const int fore = attr & 0x0F, back = (attr >> 4) & 0x07;
  bool reverse;
  if (fore == back) {
    // Nothing shows but the background: light from cyan, green and brown up.
    cell.ch = ' ';
    cell.blink = false;
    reverse = Grey(back) > Grey(8);
  } else {
    reverse = Grey(back) > Grey(fore);
  }
  if (setApart) reverse = !reverse;
  if (reverse) cell.fg = 0, cell.bg = 7;
  else cell.fg = fore == back ? 7 : (attr & 0x08) ? 15 : 7, cell.bg = 0;
  return cell;
}

namespace {

void PutText(Frame& frame, int row, const std::string& text) {
  if (row < 0 || row >= frame.height) return;
  const int start = std::max(0, (frame.width - int(text.size())) / 2);
  for (size_t i = 0; i < text.size() && start + int(i) < frame.width; ++i) {
    Cell& c = frame.At(row, start + int(i));
    c.ch = uint8_t(text[i]);
    c.plain = true;
  }
}

}  // namespace

Frame BuildTextFrame(const machine::Pc& pc, int terminalColumns, int terminalRows, bool monochrome) {
  Frame frame(std::max(terminalColumns, 1), std::max(terminalRows, 1));
  const auto mode = pc.video.GetCurrentMode();
  const int columns = mode.columns <= 40 ? 40 : 80;
  const PageLayout layout = LayoutPage(columns, frame.width, frame.height);
  if (!layout.fits) {
    const int mid = frame.height / 2;
    PutText(frame, mid - 1,
            "picbrowse needs a terminal of at least " + std::to_string(columns) + " x " + std::to_string(kTextRows) +
                " characters;");
    PutText(frame, mid,
            "this one has " + std::to_string(terminalColumns) + " x " + std::to_string(terminalRows) +
                ". Please make it larger.");
    return frame;
  }
  const bool monoMode = pc.video.KitMode() == 7;
  const bool mono = monochrome || monoMode;
  // A colour page on a terminal without colours: its cells by their colours'
  // brightness, what only its background sets apart the other way round.
  const bool byBrightness = monochrome && !monoMode;
  const uint16_t segment = pc.video.ActivePageSegment();
  const auto attribute = [&](int r, int c) { return pc.memory.Read8(segment, uint16_t((r * columns + c) * 2 + 1)); };
  const auto setApart = [&](int r, int c) {
    if (r == 0 || r == kTextRows - 1) return false;
    const int above = (attribute(r - 1, c) >> 4) & 7, below = (attribute(r + 1, c) >> 4) & 7;
    return above == below && ((attribute(r, c) >> 4) & 7) != above;
  };
  const auto cellAt = [&](int r, int c, uint8_t ch, uint8_t attr) {
    return byBrightness ? MonochromeTerminalCell(ch, attr, setApart(r, c)) : CellFromAttribute(ch, attr, mono);
  };
  for (int r = 0; r < kTextRows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const uint16_t offset = uint16_t((r * columns + c) * 2);
      frame.At(layout.top + r, layout.left + c) = cellAt(r, c, pc.memory.Read8(segment, offset), attribute(r, c));
    }
  }
  // The mouse pointer: (cell AND screen mask) XOR cursor mask, char low, attribute high.
  if (pc.mouse.PointerVisible()) {
    const int unitsPerColumn = 640 / columns;
    const int c = std::clamp(pc.mouse.X() / unitsPerColumn, 0, columns - 1);
    const int r = std::clamp(pc.mouse.Y() / 8, 0, kTextRows - 1);
    const uint16_t offset = uint16_t((r * columns + c) * 2);
    const uint16_t word = pc.memory.Read16(segment, offset);
    const uint16_t drawn = uint16_t((word & pc.mouse.ScreenMask()) ^ pc.mouse.CursorMask());
    frame.At(layout.top + r, layout.left + c) = byBrightness
                                                    ? MonochromeTerminalCell(uint8_t(drawn), uint8_t(drawn >> 8), false)
                                                    : CellFromAttribute(uint8_t(drawn), uint8_t(drawn >> 8), mono);
  }
  // The BIOS cursor: hidden when its start line has bit 5 set or starts below its end.
  const uint8_t start = pc.video.CursorStart(), end = pc.video.CursorEnd();
  const int row = pc.video.CursorRow(mode.page), column = pc.video.CursorColumn(mode.page);
  frame.cursorVisible = !(start & 0x20) && (start & 0x1F) <= (end & 0x1F) && row < kTextRows && column < columns;
  frame.cursorRow = layout.top + row;
  frame.cursorColumn = layout.left + column;
  // A cursor of half the cell or more is the insert (block) shape.
  const int height = std::max<int>(pc.profile.charHeight, 1);
  frame.cursorStyle = ((end & 0x1F) - (start & 0x1F) + 1) * 2 >= height ? CursorStyle::kBlock : CursorStyle::kUnderline;
  return frame;
}

}  // namespace frontend
