/*
 * Turns the simulated PC's screen into 0x00RRGGBB pixels. For text, ViewOf takes a snapshot of
 * page, cursor and blink phases, and RenderText draws it, either whole or just the cells that look
 * different from an earlier view. RenderBlinkPhases then moves that snapshot on in time without
 * reading the PC again, and MsToNextBlink tells how long the picture stays valid. The partial
 * paths rely on the image still holding the view it was last drawn from. Graphics modes keep no
 * such state and are redrawn in full through a 256-entry colour table.
 */
#include "frontend/common/screen_image.h"

#include <algorithm>

namespace frontend {
namespace {

// The VGA's text palette: the DAC's defaults for the 16 attribute colours,
// 6-bit values 00h, 15h, 2Ah, 3Fh widened to 8 bits as the DAC's output is.
constexpr std::array<uint32_t, 16> kVgaText = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Entry 0 stays black, 1 to 7 are normal and 8 to 15 bright, so the values 0, 7 and 15 from
// MdaAttribute pick the three shades.
constexpr std::array<uint32_t, 16> Phosphor(uint32_t normal, uint32_t bright) {
  std::array<uint32_t, 16> p{};
  for (int i = 1; i < 16; ++i) p[size_t(i)] = i < 8 ? normal : bright;
  return p;
}
constexpr auto kGreen = Phosphor(0x1FB01F, 0x33FF33);  // P39 phosphor (IBM 5151)
constexpr auto kAmber = Phosphor(0xB07800, 0xFFB000);  // P3 phosphor

// The scan line an MDA underlines, in the 16-line cell.
constexpr int kUnderlineLine = kGlyphRows - 1;

// True if hiding the foreground could alter the cell, not merely if bit 7 is set: F7h is colour 7
// on 7 and needs no redraw. The character is not looked at, so a blinking space counts too.
bool Blinks(const TextView& v, const TextCell& cell) {
  if (!(cell.attribute & 0x80)) return false;
  if (!v.monochromeAttributes) return (cell.attribute & 0x0F) != ((cell.attribute >> 4) & 0x07);
  const MonoAttribute m = MdaAttribute(cell.attribute);
  return m.fg != m.bg || m.underline;
}

// The phase depends on the time alone, so views taken at the same ms agree without a shared timer.
bool TextBlinkShown(uint64_t ms) { return (ms / kTextBlinkHalfMs) % 2 == 0; }
bool CursorBlinkShown(uint64_t ms) { return (ms / kCursorBlinkHalfMs) % 2 == 0; }

}  // namespace

Monitor MonitorOf(const machine::AdapterProfile& profile) {
  if (!profile.monochrome) return Monitor::kColour;
  return profile.kind == machine::AdapterKind::kHercules ? Monitor::kAmber : Monitor::kGreen;
}

const std::array<uint32_t, 16>& TextColours(Monitor monitor) {
  return monitor == Monitor::kGreen ? kGreen : monitor == Monitor::kAmber ? kAmber : kVgaText;
}

// For example, 70h gives 0 on 7 (reverse), and 78h the same, as bit 3 has no effect there. 71h
// gives an underlined 7 on 0, because background 7 counts only with foreground 0.
MonoAttribute MdaAttribute(uint8_t attribute) {
  // The MDA knows black, normal and bright, underline (foreground 1) and
  // reverse (foreground 0 on background 7); foreground 0 on anything else
  // shows nothing. Bit 3 brightens the foreground, bit 7 blinks.
  MonoAttribute m;
  m.blink = (attribute & 0x80) != 0;
  const uint8_t fore = attribute & 0x07, back = (attribute >> 4) & 0x07;
  if (fore == 0) {
    m.fg = 0;
    m.bg = back == 7 ? 7 : 0;
    return m;
  }
  m.fg = (attribute & 0x08) ? 15 : 7;
  m.bg = 0;
  m.underline = fore == 1;
  return m;
}

// Maps the cursor's scan lines from a cell of charHeight lines to the glyph's rows. Bit 5 of
// start, start after end, or start below the cell means no cursor, and top and bottom are then
// left untouched.
bool CursorLines(uint8_t start, uint8_t end, int charHeight, int& top, int& bottom) {
  if (start & 0x20) return false;
  start &= 0x1F, end &= 0x1F;
  if (start > end) return false;
  int h = std::max(charHeight, 1);
  if (h == kGlyphRows && end < 8) h = 8;
  if (start >= h) return false;
  top = start * kGlyphRows / h;
  bottom = std::min((std::min<int>(end, h - 1) + 1) * kGlyphRows / h - 1, kGlyphRows - 1);
  return true;
}

namespace {

// What decides the pixels of cell i: its character and attribute, whether
// its blink hides it, and the cursor lines on it.
struct CellLook {
  TextCell cell;
  bool hidden;
  int cursorTop, cursorBottom;
  // Equality lets RenderText skip a cell. The attribute is raw here, so two looks compare only
  // under the same monitor and attribute rules.
  bool operator==(const CellLook&) const = default;
};

CellLook LookOf(const TextView& v, size_t i) {
  const TextCell& cell = v.page.cells[i];
  // The column needs its own check: in an 80-column page, row 0 column 80 would otherwise match
  // the first cell of row 1. Without a cursor both lines are -1, which no pixel row matches.
  const bool cursorHere = v.cursor.shown &&
                          size_t(v.cursor.row) * size_t(v.page.columns) + size_t(v.cursor.column) == i &&
                          v.cursor.row < v.page.rows && v.cursor.column < v.page.columns;
  return {cell, !v.blinkShown && Blinks(v, cell), cursorHere ? v.cursor.top : -1, cursorHere ? v.cursor.bottom : -1};
}

// The image must already have the size for this view, as nothing is checked here. Pages of up to
// 40 columns have each pixel doubled sideways.
void DrawCell(const TextView& v, const Font& font, Image& out, int r, int c, const CellLook& look) {
  const int scale = v.page.columns <= 40 ? 2 : 1;
  const int cellWidth = kCellWidth * scale;
  const auto& colours = TextColours(v.monitor);
  const TextCell& cell = look.cell;
  uint8_t fg, bg;
  bool underline = false;
  if (v.monochromeAttributes) {
    const MonoAttribute m = MdaAttribute(cell.attribute);
    fg = m.fg, bg = m.bg, underline = m.underline;
  } else {
    // Bit 7 blinks, so the background has 8 colours.
    fg = cell.attribute & 0x0F, bg = (cell.attribute >> 4) & 0x07;
  }
  const uint32_t back = colours[bg];
  // Hiding paints the text, underline included, in the background colour; the cursor reads
  // colours[fg] itself and so stays visible over hidden text.
  const uint32_t fore = look.hidden ? back : colours[fg];
  const GlyphBits& glyph = font.glyphs[cell.character];
  // The ninth column repeats the eighth for the line-drawing codes C0h-DFh.
  const bool lineGraphics = cell.character >= 0xC0 && cell.character <= 0xDF;
  uint32_t* origin = out.pixels.data() + size_t(r) * kCellHeight * out.width + size_t(c) * cellWidth;
  for (int y = 0; y < kCellHeight; ++y) {
    // Nine bits, bit 8 leftmost: glyph row 81h becomes 102h, or 103h for a line-drawing code, so
    // horizontal lines join across cells.
    unsigned bits = unsigned(glyph[size_t(y)]) << 1 | (lineGraphics ? glyph[size_t(y)] & 1u : 0u);
    if (underline && y == kUnderlineLine) bits = 0x1FF;
    // The cursor takes the foreground colour of its cell's attribute.
    const bool cursorLine = y >= look.cursorTop && y <= look.cursorBottom;
    if (cursorLine) bits = 0x1FF;
    const uint32_t ink = cursorLine ? colours[fg] : fore;
    uint32_t* row = origin + size_t(y) * out.width;
    if (scale == 1) {
      for (int x = 0; x < kCellWidth; ++x) row[x] = (bits >> (8 - x)) & 1 ? ink : back;
    } else {
      for (int x = 0; x < kCellWidth; ++x) row[2 * x] = row[2 * x + 1] = (bits >> (8 - x)) & 1 ? ink : back;
    }
  }
}

}  // namespace

// When given, shown must be the view that out holds now, or skipped cells keep stale pixels. The
// font is not compared, so a changed font needs a call without shown.
Damage RenderText(const TextView& v, const Font& font, Image& out, const TextView* shown) {
  const TextPage& page = v.page;
  const int width = page.columns * kCellWidth * (page.columns <= 40 ? 2 : 1), height = page.rows * kCellHeight;
  const bool whole = !shown || out.width != width || out.height != height || shown->page.columns != page.columns ||
                     shown->page.rows != page.rows || shown->monitor != v.monitor ||
                     shown->monochromeAttributes != v.monochromeAttributes;
  if (whole) {
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
  }
  const int cellWidth = width / page.columns;
  // Starts inside out so that the first drawn cell sets all four edges; it stays that way if none
  // is drawn. The result is one bounding box: changes in two opposite corners report the whole
  // page.
  Damage damage{width, height, 0, 0};
  for (int r = 0; r < page.rows; ++r) {
    for (int c = 0; c < page.columns; ++c) {
      const size_t i = size_t(r) * size_t(page.columns) + size_t(c);
      const CellLook look = LookOf(v, i);
      if (!whole && look == LookOf(*shown, i)) continue;
      DrawCell(v, font, out, r, c, look);
      damage.left = std::min(damage.left, c * cellWidth);
      damage.right = std::max(damage.right, (c + 1) * cellWidth);
      damage.top = std::min(damage.top, r * kCellHeight);
      damage.bottom = std::max(damage.bottom, (r + 1) * kCellHeight);
    }
  }
  return damage;
}

// Updates v's phases in place and redraws what they affect; out must already show v with its old
// phases.
Damage RenderBlinkPhases(TextView& v, const Font& font, Image& out, uint64_t ms) {
  const TextPage& page = v.page;
  const int width = page.columns * kCellWidth * (page.columns <= 40 ? 2 : 1), height = page.rows * kCellHeight;
  // Saved before being overwritten, since only a phase that flipped calls for drawing.
  const bool blinkWas = v.blinkShown, cursorWas = v.cursor.shown;
  v.blinkShown = TextBlinkShown(ms);
  v.cursor.shown = v.cursor.blinking && CursorBlinkShown(ms);
  // An image of another size does not show this view: all of it then.
  if (page.columns <= 0 || out.width != width || out.height != height ||
      page.cells.size() != size_t(page.rows) * size_t(page.columns))
    return RenderText(v, font, out);
  const int cellWidth = width / page.columns;
  Damage damage{width, height, 0, 0};
  auto redraw = [&](size_t i) {
    const int r = int(i / size_t(page.columns)), c = int(i % size_t(page.columns));
    DrawCell(v, font, out, r, c, LookOf(v, i));
    damage.left = std::min(damage.left, c * cellWidth);
    damage.right = std::max(damage.right, (c + 1) * cellWidth);
    damage.top = std::min(damage.top, r * kCellHeight);
    damage.bottom = std::max(damage.bottom, (r + 1) * kCellHeight);
  };
  if (v.blinkShown != blinkWas)
    for (size_t i = 0; i < page.cells.size(); ++i)
      if (Blinks(v, page.cells[i])) redraw(i);
  // This cell may have been drawn just above as well; that is harmless, as LookOf already saw both
  // new phases.
  const TextCursor& k = v.cursor;
  if (k.shown != cursorWas && k.row >= 0 && k.row < page.rows && k.column >= 0 && k.column < page.columns)
    redraw(size_t(k.row) * size_t(page.columns) + size_t(k.column));
  return damage;
}

void RenderGraphics(const machine::Video& video, Monitor monitor, Image& out) {
  const auto& g = video.Graphics();
  out.width = std::max(g.width, 0);
  out.height = std::max(g.height, 0);
  out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
  const auto& pixels = video.Pixels();
  // With too few source pixels the image stays black at its full size.
  if (pixels.size() < out.pixels.size()) return;
  std::array<uint32_t, 256> lut;
  const auto& palette = video.Palette();
  const uint32_t phosphor = TextColours(monitor)[15];
  for (size_t i = 0; i < 256; ++i) {
    const machine::Rgb& c = palette[i];
    if (monitor == Monitor::kColour) {
      lut[i] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    } else {
      // A monochrome monitor shows brightness in its one colour.
      const unsigned level = (c.r * 30u + c.g * 59u + c.b * 11u) / 100u;
      auto part = [&](int shift) { return (((phosphor >> shift) & 0xFF) * level / 255u) << shift; };
      lut[i] = part(16) | part(8) | part(0);
    }
  }
  // Keeps the index within the mode's colours, for example 0Fh for 16; this relies on the count
  // being a power of two.
  const uint8_t mask = uint8_t(g.colours >= 256 ? 0xFF : g.colours - 1);
  // Rows past visibleRows keep the black from the assign, and the clamp stops the loop from
  // running past the image.
  const size_t shown = size_t(std::clamp(g.visibleRows, 0, out.height)) * size_t(out.width);
  for (size_t i = 0; i < shown; ++i) out.pixels[i] = lut[pixels[i] & mask];
}

TextView ViewOf(const machine::Pc& pc, uint64_t ms) {
  TextView v;
  v.page = ReadTextPageWithPointer(pc);
  v.monitor = MonitorOf(pc.profile);
  // Follows the video mode, not the monitor: the monitor picks the colours, this picks how
  // attributes are decoded.
  v.monochromeAttributes = pc.video.KitMode() == 7;
  v.blinkShown = TextBlinkShown(ms);
  const auto mode = pc.video.GetCurrentMode();
  TextCursor& k = v.cursor;
  k.row = pc.video.CursorRow(mode.page);
  k.column = pc.video.CursorColumn(mode.page);
  // A cursor without valid lines counts as not blinking, so it is neither drawn nor waited for.
  k.blinking = CursorLines(pc.video.CursorStart(), pc.video.CursorEnd(), pc.profile.charHeight, k.top, k.bottom);
  k.shown = k.blinking && CursorBlinkShown(ms);
  return v;
}

void RenderScreen(const machine::Pc& pc, const Font& font, uint64_t ms, Image& out) {
  if (pc.video.InTextMode()) RenderText(ViewOf(pc, ms), font, out);
  else RenderGraphics(pc.video, MonitorOf(pc.profile), out);
}

// Returns -1 when nothing blinks, else from 1 to a whole half period: with a half of 500, ms 1200
// gives 300 and ms 1000 gives 500, never 0.
int MsToNextBlink(const TextView& v, uint64_t ms) {
  int next = -1;
  auto until = [&](int half) {
    const int left = half - int(ms % uint64_t(half));
    next = next < 0 ? left : std::min(next, left);
  };
  const TextCursor& k = v.cursor;
  // Tests blinking rather than shown, because a cursor in its dark phase must still wake the
  // caller to reappear.
  if (k.blinking && k.row >= 0 && k.row < v.page.rows && k.column >= 0 && k.column < v.page.columns)
    until(kCursorBlinkHalfMs);
  if (std::any_of(v.page.cells.begin(), v.page.cells.end(), [&](const TextCell& c) { return Blinks(v, c); }))
    until(kTextBlinkHalfMs);
  return next;
}

}  // namespace frontend
