/*
 * Finds out which display adapter is present and writes characters and attributes straight into
 * its text buffer. Detection sets the segment, the type and, for a CGA, the status port;
 * everything that computes an address relies on the segment, so the drawing calls detect first
 * when it is still 0. Box, fill and text calls turn a 1-based cell into a BufferPos and pass it
 * through the cell operations, which step it forward so that consecutive calls continue along the
 * row. With a snow port set, each memory access is bracketed by BeginAccess and EndAccess.
 */
#include "textui/screen.h"

#include <algorithm>
#include <array>

#include "machine/bios_data.h"

namespace textui {

using machine::bda::kSegment;

namespace {
constexpr uint8_t kMonoCrtc = 0xB4;
}

void Screen::DetectDisplay() {
  // A known type is kept, so detection runs once until displayType is set back to 0.
  if (displayType != 0) return;
  auto& mem = pc_.memory;
  const uint8_t crtc = mem.Read8(kSegment, machine::bda::kCrtcPort);
  videoSegment = 0xB800;
  uint16_t type = 0;
  if (crtc == kMonoCrtc) {
    videoSegment = 0xB000;
    // A Hercules card's vertical sync bit changes; an MDA's never does.
    const uint8_t first = pc_.ports.In(machine::kMonoStatusPort) & 0x80;
    // The loop ends at the first change of the bit; if 32768 reads show none, type stays 0 and the
    // tests below decide.
    for (int i = 0; i < 32768; ++i) {
      if ((pc_.ports.In(machine::kMonoStatusPort) & 0x80) != first) {
        type = kDisplayHercules;
        break;
      }
    }
  }
  if (type == 0) {
    auto dcc = pc_.video.GetDisplayCombination();
    // The BIOS returns 1Ah in AL only when it knows this function; otherwise BL means nothing.
    if (dcc.al == 0x1A) {
      if (dcc.bl == 7) type = crtc == kMonoCrtc ? kDisplayVgaMonoText : kDisplayVgaMonoInColour;
      else if (dcc.bl == 8) type = crtc != kMonoCrtc ? kDisplayVgaColour : kDisplayVgaMonoText;
    }
  }
  bool tryMda = false;
  if (type == 0) {
    auto ega = pc_.video.GetEgaInfo();
    // BL still holding 10h means that no EGA BIOS answered the call.
    if (ega.bl == 0x10) {
      tryMda = true;
    } else if ((ega.cl & 6) == 6) {
      if (ega.bh == 0) type = kDisplayEga200;
      else tryMda = true;
    } else {
      type = ega.bh == 0 ? kDisplayEgaColour : kDisplayEgaMono;
    }
  }
  // The MDA is accepted only with a monochrome CRTC; in other cases type stays 0 and falls to the
  // CGA and MCGA test.
  if (type == 0 && tryMda && crtc == kMonoCrtc) type = kDisplayMda;
  if (type == 0) {
    auto dcc = pc_.video.GetDisplayCombination();
    if (dcc.al == 0) {
      type = kDisplayCga;
      // Only the CGA gets a snow port. For the other types it stays 0, and cells are written
      // without waiting.
      snowPort = machine::kCgaStatusPort;
    } else {
      snowPort = 0;
      type = dcc.bl == 0x0B ? kDisplayMcgaMono : kDisplayMcgaColour;
    }
  }
  displayType = type;
}

void Screen::MouseCellSize() {
  if (displayType == 0) DetectDisplay();
  // The mouse driver's text screen is 640 units wide: 640 / 80 is 8, and 640 / 40 is 16.
  mouseCellWidth = Columns() == 80 ? 8 : 16;
  mouseCellHeight = 8;
  const uint8_t rowsMinusOne = pc_.memory.Read8(kSegment, machine::bda::kRowsMinusOne);
  // The same rule as the driver's row unit in MouseKeys. The byte holds rows minus one, so 50 rows
  // (49) pass and 43 rows (42) do not. The low byte of the DOS version is the major number.
  if (videoSegment != 0xB000 && displayType >= 4 && rowsMinusOne > 42 && (pc_.dosVersion & 0xFF) >= 10) {
    mouseCellHeight = 7;
  }
}

int Screen::Columns() const { return pc_.video.GetCurrentMode().columns; }

uint16_t Screen::ActivePageSegment() const {
  const uint16_t regen = pc_.memory.Read16(kSegment, machine::bda::kRegenSize);
  // The regen size is in bytes and a segment counts 16-byte paragraphs: with 4096 bytes a page,
  // page 1 of a B800h buffer is at B900h.
  return uint16_t(videoSegment + pc_.video.GetCurrentMode().page * (regen / 16));
}

BufferPos Screen::Page0Cell(int row, int column) const {
  // Two bytes a cell: row 2, column 3 on 80 columns is offset 160 + 4 = 164. Nothing is checked
  // here, so the caller must pass a cell that is on the screen.
  return {videoSegment, uint16_t((row - 1) * 2 * Columns() + (column - 1) * 2)};
}

BufferPos Screen::ActivePageCell(int row, int column) const {
  return {ActivePageSegment(), uint16_t((row - 1) * 2 * Columns() + (column - 1) * 2)};
}

void Screen::BeginAccess() {
  const uint8_t port = uint8_t(snowPort);
  if (port == 0) return;
  auto& ports = pc_.ports;
  // Waits out a retrace already under way, which may be too near its end for an access. Only the
  // start of the next one, awaited below, gives the full time.
  while (ports.In(snowPort) & 1) {
  }
  // Masked before the second wait, so that no interrupt handler can run between the start of the
  // retrace and the access.
  ports.DisableInterrupts();
  while (!(ports.In(snowPort) & 1)) {
  }
}

void Screen::EndAccess() {
  // The same test as in BeginAccess, so interrupts are enabled again only where they were masked.
  // The two calls must stay paired and must not be nested.
  if (uint8_t(snowPort) != 0) pc_.ports.EnableInterrupts();
}

void Screen::PutCell(BufferPos& target, uint16_t cell) {
  BeginAccess();
  pc_.memory.Write16(target.segment, target.offset, cell);
  EndAccess();
  target.offset = uint16_t(target.offset + 2);
}

void Screen::PutByte(BufferPos& target, uint8_t value) {
  BeginAccess();
  pc_.memory.Write8(target.segment, target.offset, value);
  EndAccess();
  target.offset = uint16_t(target.offset + 1);
}

void Screen::PutCells(BufferPos& target, int count, const auto& cellAt) {
  if (uint8_t(snowPort) != 0) {
    for (int i = 0; i < count; ++i) PutCell(target, cellAt(i));
    return;
  }
  // No retrace to wait for: the cells go to memory as one run of bytes, a
  // row at most (the offset wraps inside the segment as cell by cell).
  std::array<uint8_t, 2 * 256> run;
  // Works in parts that fit run: 600 cells go out as 256, 256 and 88. A count of 0 or less writes
  // nothing.
  for (int done = 0; done < count;) {
    const int part = std::min(count - done, 256);
    for (int i = 0; i < part; ++i) {
      const uint16_t cell = cellAt(done + i);
      run[size_t(2 * i)] = uint8_t(cell);
      run[size_t(2 * i + 1)] = uint8_t(cell >> 8);
    }
    pc_.memory.WriteBlock(target.segment, target.offset, run.data(), size_t(2 * part));
    target.offset = uint16_t(target.offset + 2 * part);
    done += part;
  }
}

void Screen::PutText(BufferPos& target, int count, const char* chars, uint8_t attribute) {
  // The cast to uint8_t stops sign extension: a signed char C4h would become FFC4h and overwrite
  // the attribute bits.
  PutCells(target, count, [&](int i) { return uint16_t(uint8_t(chars[i]) | (attribute << 8)); });
}

void Screen::FillCells(BufferPos& target, int count, uint16_t cell) {
  PutCells(target, count, [&](int) { return cell; });
}

void Screen::CopyCells(BufferPos& target, int count, BufferPos source, bool descending) {
  if (count <= 0) return;
  // Needed when the target overlaps the source from the right. Shifting A B C by one cell from the
  // front would read back the A just written and give A A A; from the back, each cell is read
  // before it is overwritten.
  if (descending) {
    BufferPos s{source.segment, uint16_t(source.offset + 2 * (count - 1))};
    BufferPos t{target.segment, uint16_t(target.offset + 2 * (count - 1))};
    for (int i = 0; i < count; ++i) {
      // GetCell and PutCell step forward, so they get copies while s and t walk backward.
      BufferPos read = s;
      uint16_t cell = GetCell(read);
      BufferPos write = t;
      PutCell(write, cell);
      s.offset = uint16_t(s.offset - 2);
      t.offset = uint16_t(t.offset - 2);
    }
    // Leaves target just past the run, as the ascending copy does.
    target.offset = uint16_t(target.offset + 2 * count);
  } else {
    // GetCell has finished its own access before PutCell starts one, so the two waits never nest.
    for (int i = 0; i < count; ++i) PutCell(target, GetCell(source));
  }
}

uint16_t Screen::GetCell(BufferPos& source) {
  BeginAccess();
  uint16_t cell = pc_.memory.Read16(source.segment, source.offset);
  EndAccess();
  source.offset = uint16_t(source.offset + 2);
  return cell;
}

uint8_t Screen::GetByte(BufferPos& source) {
  BeginAccess();
  uint8_t value = pc_.memory.Read8(source.segment, source.offset);
  EndAccess();
  source.offset = uint16_t(source.offset + 1);
  return value;
}

void Screen::Cell(BufferPos& pos, uint8_t character, int colour) {
  // Only the low byte of colour counts, so -1 acts as 255 too. Either way pos moves on by one
  // whole cell.
  if (uint8_t(colour) == 255) {
    PutByte(pos, character);
    pos.offset = uint16_t(pos.offset + 1);  // the attribute stays
  } else {
    PutCell(pos, uint16_t(character | (uint8_t(colour) << 8)));
  }
}

void Screen::DrawBox(int top, int left, int bottom, int right, int style, int colour) {
  if (videoSegment == 0) DetectDisplay();
  // horizontal, vertical, top left, top right, bottom left, bottom right
  static constexpr uint8_t kStyles[4][6] = {
      {196, 179, 218, 191, 192, 217},
      {205, 186, 201, 187, 200, 188},
      {205, 179, 213, 184, 212, 190},
      {196, 186, 214, 183, 211, 189},
  };
  uint8_t parts[6];
  const uint8_t s = uint8_t(style);
  // A style outside 1 to 4 is itself the character for all six parts: 32 draws the frame in
  // blanks.
  for (int i = 0; i < 6; ++i) parts[i] = (s >= 1 && s <= 4) ? kStyles[s - 1][i] : s;
  // The horizontal cells between the corners: left 1 and right 10 give 8. The loops below rely on
  // pos running on from the corner just written.
  const int w = right - left - 1;
  BufferPos pos = Page0Cell(top, left);
  Cell(pos, parts[2], colour);
  for (int i = 0; i < w; ++i) Cell(pos, parts[0], colour);
  Cell(pos, parts[3], colour);
  // The two sides are placed separately, so the inside of the box is left as it was.
  for (int row = top + 1; row <= bottom - 1; ++row) {
    pos = Page0Cell(row, left);
    Cell(pos, parts[1], colour);
    pos = Page0Cell(row, right);
    Cell(pos, parts[1], colour);
  }
  pos = Page0Cell(bottom, left);
  Cell(pos, parts[4], colour);
  for (int i = 0; i < w; ++i) Cell(pos, parts[0], colour);
  Cell(pos, parts[5], colour);
}

void Screen::FillBox(int top, int left, int bottom, int right, int colour, int character) {
  if (videoSegment == 0) DetectDisplay();
  // Rows and columns are counted in 8 bits; an inverted rectangle draws nothing.
  const int rows = uint8_t(bottom - top + 1);
  const int cols = uint8_t(right - left + 1);
  if (bottom < top || right < left) return;
  for (int r = 0; r < rows; ++r) {
    BufferPos pos = Page0Cell(top + r, left);
    // With a real colour the row goes out as one run; with 255 each attribute has to be stepped
    // over, so the cells are written one by one.
    if (uint8_t(colour) != 255) {
      FillCells(pos, cols, uint16_t(uint8_t(character) | (uint8_t(colour) << 8)));
      continue;
    }
    for (int c = 0; c < cols; ++c) Cell(pos, uint8_t(character), colour);
  }
}

void Screen::PrintAt(std::string_view text, int row, int column, int colour) {
  if (text.empty()) return;
  if (videoSegment == 0) DetectDisplay();
  BufferPos pos = Page0Cell(row, column);
  if (uint8_t(colour) != 255) {
    // The text is not clipped: 4 characters from column 79 of 80 put the last two at the start of
    // the next row.
    PutText(pos, int(text.size()), text.data(), uint8_t(colour));
    return;
  }
  for (char ch : text) Cell(pos, uint8_t(ch), colour);
}

}  // namespace textui
