#include "frontend/terminal/frame_writer.h"

#include "frontend/common/cp437.h"

namespace frontend {
namespace {

constexpr uint32_t kVga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// VGA counts blue 1, green 2, red 4; the terminal's colours red 1, green 2, blue 4.
constexpr int kVgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendRgb(std::string& out, const char* lead, uint32_t rgb) {
  out += lead;
  out += std::to_string(rgb >> 16) + ';' + std::to_string((rgb >> 8) & 0xFF) + ';' + std::to_string(rgb & 0xFF);
}

bool SameStyle(const Cell& a, const Cell& b) {
  if (a.plain || b.plain) return a.plain == b.plain;
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink && a.underline == b.underline;
}

}  // namespace

uint32_t VgaColour(int index) { return kVga[index & 15]; }

std::string SgrParameters(const Cell& cell, ColourDepth depth) {
  std::string p = "0";
  if (cell.plain) return p;
  const int fg = cell.fg & 15, bg = cell.bg & 15;
  switch (depth) {
    case ColourDepth::kDirect:
      AppendRgb(p, ";38;2;", kVga[fg]);
      AppendRgb(p, ";48;2;", kVga[bg]);
      break;
    case ColourDepth::kSixteen:
      p += ';' + std::to_string((fg & 8 ? 90 : 30) + kVgaToAnsi[fg & 7]);
      p += ';' + std::to_string((bg & 8 ? 100 : 40) + kVgaToAnsi[bg & 7]);
      break;
    case ColourDepth::kEight:
      // Bright foregrounds through bold; a bright background loses its intensity.
      if (fg & 8) p += ";1";
      p += ';' + std::to_string(30 + kVgaToAnsi[fg & 7]);
      p += ';' + std::to_string(40 + kVgaToAnsi[bg & 7]);
      break;
    case ColourDepth::kMonochrome:
      // The monochrome cell: reverse (black on white), bright, or normal.
      if (fg == 0 && bg == 7) p += ";7";
      else if (fg & 8) p += ";1";
      break;
  }
  if (cell.underline) p += ";4";
  if (cell.blink) p += ";5";
  return p;
}

std::string FrameWriter::MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

void FrameWriter::MoveCursor(std::string& out, int row, int column) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column == 0) {
    out += '\r';
  } else if (row == row_ && column > column_ && column_ >= 0 && column - column_ <= 4) {
    out += "\x1b[" + std::to_string(column - column_) + 'C';
  } else {
    out += MoveTo(row, column);
  }
  row_ = row, column_ = column;
}

std::string FrameWriter::Render(const Frame& next) {
  std::string out;
  const bool whole = !valid_ || last_.width != next.width || last_.height != next.height;
  bool drew = false;
  auto hideCursor = [&] {
    if (!drew) out += "\x1b[?25l";
    drew = true;
  };
  if (whole) {
    hideCursor();
    out += "\x1b[0m\x1b[H\x1b[2J";
    styleKnown_ = true;
    style_ = Cell{};
    row_ = column_ = 0;
  }
  for (int r = 0; r < next.height; ++r) {
    for (int c = 0; c < next.width; ++c) {
      const Cell& cell = next.At(r, c);
      if (whole ? (cell.plain && cell.ch == ' ') : cell == last_.At(r, c)) continue;
      hideCursor();
      MoveCursor(out, r, c);
      if (!styleKnown_ || !SameStyle(style_, cell)) {
        out += "\x1b[" + SgrParameters(cell, traits_.depth) + 'm';
        style_ = cell;
        styleKnown_ = true;
      }
      // Every character goes through the code page table: no byte of the
      // page reaches the terminal as a control code.
      const Glyph& glyph = traits_.glyphs[cell.ch];
      if (glyph.lineDrawing != lineDrawing_) {
        out += glyph.lineDrawing ? traits_.smacs : traits_.rmacs;
        lineDrawing_ = glyph.lineDrawing;
      }
      out += glyph.bytes;
      // Without autowrap the cursor stays on the last column.
      if (column_ < next.width - 1) ++column_;
      else column_ = -1;
    }
  }
  if (lineDrawing_) {
    out += traits_.rmacs;
    lineDrawing_ = false;
  }
  const int shape = next.cursorStyle == CursorStyle::kBlock ? 1 : 3;  // blinking block / underline
  if (drew) cursorShown_ = false;
  if (next.cursorVisible) {
    if (shape != cursorShape_ && traits_.cursorShapes) out += "\x1b[" + std::to_string(shape) + " q";
    cursorShape_ = shape;
    MoveCursor(out, next.cursorRow, next.cursorColumn);
    if (!cursorShown_) out += "\x1b[?25h";
    cursorShown_ = true;
  } else if (cursorShown_) {
    out += "\x1b[?25l";
    cursorShown_ = false;
  }
  last_ = next;
  valid_ = true;
  return out;
}

std::string FrameWriter::EnterSession(bool anyMotion) {
  return std::string("\x1b[?1049h"   // alternate screen
                     "\x1b[?7l"      // no autowrap
                     "\x1b[?25l"     // cursor hidden until a frame shows it
                     "\x1b[?1000h\x1b[?1002h") +  // mouse: buttons, drags
         (anyMotion ? "\x1b[?1003h" : "") +       // all motion
         "\x1b[?1006h"                            // SGR reports
         "\x1b[?1036s\x1b[?1036h"  // xterm: Alt sends an Esc prefix (saved, to be restored)
         "\x1b[c"        // primary device attributes: 4 means sixel
         "\x1b[>q"       // XTVERSION: the terminal's name and version
         "\x1b[16t"      // the cell size in pixels
         "\x1b[14t"      // the text area in pixels, where the cell size has no answer
         "\x1b[?2;1;0S"; // XTSMGRAPHICS: the largest sixel image
}

std::string FrameWriter::LeaveSession(bool kittyImages, bool cursorShapes) {
  return std::string(kittyImages ? "\x1b_Ga=d\x1b\\" : "") +
         "\x1b[0m"
         "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l"
         "\x1b[?1036r" +
         (cursorShapes ? "\x1b[0 q" : "") +
         "\x1b[?7h"
         "\x1b[?25h"
         "\x1b[?1049l";
}

std::string FrameWriter::ClearScreen(bool kittyImages) {
  std::string out = kittyImages ? "\x1b_Ga=d\x1b\\" : "";
  return out + "\x1b[0m\x1b[H\x1b[2J";
}

}  // namespace frontend
