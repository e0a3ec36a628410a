// The screen of the simulated PC as its monitor shows it, in pixels: text
// pages drawn from the font as a VGA draws them (9 x 16 cells, 720 x 400),
// graphics pages at the mode's own resolution. Pure: the window host and the
// headless snapshot both draw through here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frontend/common/font.h"
#include "frontend/common/text_page.h"
#include "machine/pc.h"

namespace frontend {

// 0x00RRGGBB a pixel, row-major.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline constexpr int kCellWidth = 9;  // 18 in 40-column modes
inline constexpr int kCellHeight = 16;
// The character blink (attribute bit 7) and the cursor blink, in milliseconds
// a half period: 16 and 8 frames of a 60 Hz display, so ~1.9 Hz and ~3.75 Hz.
// Each starts in its on phase.
inline constexpr int kTextBlinkHalfMs = 267;
inline constexpr int kCursorBlinkHalfMs = 133;

// The monitor on the adapter: colour, or the phosphor of a monochrome one.
enum class Monitor { kColour, kGreen, kAmber };
Monitor MonitorOf(const machine::AdapterProfile& profile);

// The 16 colours of the text palette on that monitor. A monochrome monitor
// shows 0 (black), 7 (normal) and 15 (bright) only.
const std::array<uint32_t, 16>& TextColours(Monitor monitor);

// What an MDA makes of an attribute: foreground and background as text
// colour numbers (0, 7 or 15), underline, blink.
struct MonoAttribute {
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool underline = false;
  bool blink = false;
  bool operator==(const MonoAttribute&) const = default;
};
MonoAttribute MdaAttribute(uint8_t attribute);

// The BIOS cursor as pixel lines of the 16-line cell.
struct TextCursor {
  bool blinking = false;  // the BIOS shape shows a cursor
  bool shown = false;     // ... and its blink is in the on phase
  int row = 0, column = 0;
  int top = 0, bottom = 0;  // 0..15, top <= bottom
};

struct TextView {
  TextPage page;  // the pointer already laid over it
  Monitor monitor = Monitor::kColour;
  bool monochromeAttributes = false;  // mode 7: MDA rules
  bool blinkShown = true;             // blinking characters in their on phase
  TextCursor cursor;
};

// The part of an image that a drawing changed: columns [left, right), rows
// [top, bottom) of pixels.
struct Damage {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
};

// Draws a text page: width columns × 9 (× 18 at 40 columns) by rows × 16.
// Given the view that out already shows, redraws only the cells that look
// different now (a changed cell, a blink phase, the cursor).
Damage RenderText(const TextView& view, const Font& font, Image& out, const TextView* shown = nullptr);
// Draws the graphics page at the mode's size in the palette (rows past the
// video memory stay black); a monochrome monitor shows it in its phosphor.
void RenderGraphics(const machine::Video& video, Monitor monitor, Image& out);

// The cursor's pixel lines for the BIOS's start and end scan lines on an
// adapter whose cells have charHeight lines; nothing when the shape hides it.
// A VGA (16-line cells) given CGA shapes (both lines below 8) scales them as
// its cursor emulation does.
bool CursorLines(uint8_t start, uint8_t end, int charHeight, int& top, int& bottom);

// The text view of the PC at that moment: the page with the pointer, the
// cursor and the blink phases of the time given.
TextView ViewOf(const machine::Pc& pc, uint64_t ms);
// What the PC's monitor shows at that moment.
void RenderScreen(const machine::Pc& pc, const Font& font, uint64_t ms, Image& out);
// Milliseconds from ms until the view changes by a blink phase alone; -1
// when nothing on it blinks.
int MsToNextBlink(const TextView& view, uint64_t ms);
// Moves the view that out shows to the blink phases of the moment ms and
// redraws only the cells those phases change (the cursor's, the blinking
// characters'): the pixels RenderText gives for the view at ms, without
// looking at the other cells. The window does this while the program waits.
Damage RenderBlinkPhases(TextView& view, const Font& font, Image& out, uint64_t ms);

}  // namespace frontend
