#include "frontend/terminal/frame_writer.h"

#include <algorithm>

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

// A cell that shows its background alone: a space, or any character in the
// colour of its background (not so on a monochrome terminal, where the
// colours stand for renditions).
bool Blank(const Cell& c, ColourDepth depth) {
  if (c.underline) return false;
  return c.ch == ' ' || (!c.plain && c.fg == c.bg && depth != ColourDepth::kMonochrome);
}

// Two cells the terminal shows alike: equal, or blanks of one background.
bool LookAlike(const Cell& a, const Cell& b, ColourDepth depth) {
  if (a == b) return true;
  return Blank(a, depth) && Blank(b, depth) && a.plain == b.plain && (a.plain || a.bg == b.bg);
}

// An erase of fewer cells than this costs more than the blanks (the erase
// and the move past it).
constexpr int kShortestErase = 10;
// REP costs some 5 bytes: worth it from this many bytes of repeated characters.
constexpr size_t kShortestRepeat = 7;

// The SGR parameter of one colour (0..15) in a colour depth: eight colours
// have no bright ones (bold stands for a bright foreground).
std::string ColourParameter(int colour, bool background, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kDirect: {
      std::string p;
      AppendRgb(p, background ? "48;2;" : "38;2;", kVga[colour]);
      return p;
    }
    case ColourDepth::kSixteen:
      return std::to_string((colour & 8 ? (background ? 100 : 90) : (background ? 40 : 30)) + kVgaToAnsi[colour & 7]);
    default:
      return std::to_string((background ? 40 : 30) + kVgaToAnsi[colour & 7]);
  }
}

}  // namespace

uint32_t VgaColour(int index) { return kVga[index & 15]; }

std::string SgrParameters(const Cell& cell, ColourDepth depth) {
  std::string p = "0";
  if (cell.plain) return p;
  const int fg = cell.fg & 15, bg = cell.bg & 15;
  if (depth == ColourDepth::kMonochrome) {
    // The monochrome cell: reverse (black on white), bright, or normal.
    if (fg == 0 && bg == 7) p += ";7";
    else if (fg & 8) p += ";1";
  } else {
    // On eight colours bright foregrounds through bold; a bright background
    // loses its intensity.
    if (depth == ColourDepth::kEight && (fg & 8)) p += ";1";
    p += ';' + ColourParameter(fg, false, depth);
    p += ';' + ColourParameter(bg, true, depth);
  }
  if (cell.underline) p += ";4";
  if (cell.blink) p += ";5";
  return p;
}

namespace {

// The SGR parameters that turn the colours of `from` into those of `to`
// without a reset, or empty where a rendition has to go (only a reset takes
// every one away on every terminal): both coloured cells, no underline,
// blink or bold (eight colours) that `to` lacks.
std::string SgrChange(const Cell& from, const Cell& to, ColourDepth depth) {
  if (from.plain || to.plain || depth == ColourDepth::kMonochrome) return {};
  if ((from.underline && !to.underline) || (from.blink && !to.blink)) return {};
  const int fromFg = from.fg & 15, toFg = to.fg & 15, fromBg = from.bg & 15, toBg = to.bg & 15;
  if (depth == ColourDepth::kEight && (fromFg & 8) && !(toFg & 8)) return {};
  std::string p;
  auto add = [&](const std::string& part) { p += (p.empty() ? "" : ";") + part; };
  if (depth == ColourDepth::kEight) {
    if ((toFg & 8) && !(fromFg & 8)) add("1");
    if ((toFg & 7) != (fromFg & 7)) add(ColourParameter(toFg, false, depth));
    if ((toBg & 7) != (fromBg & 7)) add(ColourParameter(toBg, true, depth));
  } else {
    if (fromFg != toFg) add(ColourParameter(toFg, false, depth));
    if (fromBg != toBg) add(ColourParameter(toBg, true, depth));
  }
  if (to.underline && !from.underline) add("4");
  if (to.blink && !from.blink) add("5");
  return p;
}

}  // namespace

std::string FrameWriter::MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

void FrameWriter::MoveCursor(std::string& out, int row, int column) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column == 0) {
    out += '\r';
  } else if (row == row_ && column > column_ && column_ >= 0) {
    out += "\x1b[" + std::to_string(column - column_) + 'C';
  } else {
    out += MoveTo(row, column);
  }
  row_ = row, column_ = column;
}

void FrameWriter::SetStyle(std::string& out, const Cell& cell, bool blank) {
  if (styleKnown_ && SameStyle(style_, cell)) return;
  // A blank needs only its background.
  if (blank && styleKnown_ && style_.plain == cell.plain && (cell.plain || (style_.bg == cell.bg && !style_.underline)))
    return;
  std::string parameters = SgrParameters(cell, traits_.depth);
  if (styleKnown_) {
    const std::string change = SgrChange(style_, cell, traits_.depth);
    if (!change.empty() && change.size() < parameters.size()) parameters = change;
  }
  out += "\x1b[" + parameters + 'm';
  style_ = cell;
  styleKnown_ = true;
}

Frame FrameWriter::Cleared(std::string& out, const Frame& next) {
  Frame shown(next.width, next.height);
  out += "\x1b[0m";
  styleKnown_ = true;
  style_ = Cell{};
  // A page that fills the terminal: cleared in the colour of most of its
  // blanks, which then need not be sent.
  const bool margins = std::any_of(next.cells.begin(), next.cells.end(), [](const Cell& c) { return c.plain; });
  if (ErasesRuns() && !margins) {
    int counts[16][16] = {}, most = 0;
    Cell fill;
    for (const Cell& c : next.cells) {
      if (!Blank(c, traits_.depth) || c.blink) continue;
      if (++counts[c.fg & 15][c.bg & 15] > most) most = counts[c.fg & 15][c.bg & 15], fill = c;
    }
    if (most > 0) {
      fill.ch = ' ';
      SetStyle(out, fill, false);
      std::fill(shown.cells.begin(), shown.cells.end(), fill);
    }
  }
  out += "\x1b[H\x1b[2J";
  row_ = column_ = 0;
  return shown;
}

std::string FrameWriter::Render(const Frame& next) {
  std::string out;
  const bool whole = !valid_ || last_.width != next.width || last_.height != next.height;
  bool drew = false;
  auto hideCursor = [&] {
    if (!drew) out += "\x1b[?25l";
    drew = true;
  };
  Frame cleared;
  if (whole) {
    hideCursor();
    cleared = Cleared(out, next);
  }
  const Frame& shown = whole ? cleared : last_;
  for (int r = 0; r < next.height; ++r) {
    for (int c = 0; c < next.width; ++c) {
      const Cell& cell = next.At(r, c);
      if (LookAlike(cell, shown.At(r, c), traits_.depth)) continue;
      hideCursor();
      MoveCursor(out, r, c);
      const bool blank = Blank(cell, traits_.depth);
      if (ErasesRuns() && blank) {
        // A run of blanks of this background: one erase, the cursor stays.
        int end = c + 1;
        while (end < next.width && LookAlike(next.At(r, end), cell, traits_.depth)) ++end;
        if (end - c >= kShortestErase) {
          SetStyle(out, cell, true);
          out += "\x1b[" + std::to_string(end - c) + 'X';
          c = end - 1;
          continue;
        }
      }
      // A blank goes as a space, in whatever foreground is set.
      SetStyle(out, cell, blank);
      // Every character goes through the code page table: no byte of the
      // page reaches the terminal as a control code.
      const Glyph& glyph = traits_.glyphs[blank ? ' ' : cell.ch];
      if (glyph.lineDrawing != lineDrawing_) {
        out += glyph.lineDrawing ? traits_.smacs : traits_.rmacs;
        lineDrawing_ = glyph.lineDrawing;
      }
      out += glyph.bytes;
      int drawn = 1;
      if (traits_.repeat) {
        int end = c + 1;
        while (end < next.width && next.At(r, end) == cell) ++end;
        if (size_t(end - c - 1) * glyph.bytes.size() >= kShortestRepeat) {
          out += "\x1b[" + std::to_string(end - c - 1) + 'b';
          drawn = end - c;
          c = end - 1;
        }
      }
      // Without autowrap the cursor stays on the last column.
      if (column_ >= 0 && column_ + drawn < next.width) column_ += drawn;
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
  return std::string(
             "\x1b[?1049h"                   // alternate screen
             "\x1b[?7l"                      // no autowrap
             "\x1b[?25l"                     // cursor hidden until a frame shows it
             "\x1b[?1000h\x1b[?1002h") +     // mouse: buttons, drags
         (anyMotion ? "\x1b[?1003h" : "") +  // all motion
         "\x1b[?1006h"                       // SGR reports
         "\x1b[?1036s\x1b[?1036h"            // xterm: Alt sends an Esc prefix (saved, to be restored)
         "\x1b[c"                            // primary device attributes: 4 means sixel
         "\x1b[>q"                           // XTVERSION: the terminal's name and version
         "\x1b[16t"                          // the cell size in pixels
         "\x1b[14t"                          // the text area in pixels, where the cell size has no answer
         "\x1b[?2;1;0S";                     // XTSMGRAPHICS: the largest sixel image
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
