// The one place that writes the terminal's control sequences: the session's
// set-up and restoration, clearing, and the changes between two frames.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "frontend/terminal/charset.h"
#include "frontend/terminal/text_frame.h"

namespace frontend {

// kEight shows bright foregrounds in bold; kMonochrome shows the cells in
// bold, reverse and underline alone (their frame is built the monochrome way).
enum class ColourDepth { kDirect, kSixteen, kEight, kMonochrome };

// What the writer may send to the terminal in use.
struct WriterTraits {
  ColourDepth depth = ColourDepth::kDirect;
  GlyphTable glyphs;
  std::string smacs, rmacs;  // into and out of the line-drawing set
  std::string enacs;         // sent once at the start: makes the line-drawing set ready
  bool cursorShapes = true;  // DECSCUSR is understood
  // Erased cells take the current background (bce, with ECH): runs of blank
  // cells go as one erase, and a page without margins is cleared in its
  // most common colour.
  bool eraseFills = false;
  bool repeat = false;  // REP repeats the last character: runs of one go as one
};

// The 16 colours of the VGA text palette as 0xRRGGBB.
uint32_t VgaColour(int index);

// The SGR parameters (without Esc [ and m) that show a cell's colours.
std::string SgrParameters(const Cell& cell, ColourDepth depth);

class FrameWriter {
 public:
  explicit FrameWriter(ColourDepth depth) { traits_.depth = depth; }
  explicit FrameWriter(WriterTraits traits) : traits_(std::move(traits)) {}
  const WriterTraits& Traits() const { return traits_; }
  // Changes of what the terminal is known to do (from its answers); the next
  // frame is drawn whole.
  void SetDepth(ColourDepth depth) {
    traits_.depth = depth;
    Invalidate();
  }
  void SetCursorShapes(bool understood) { traits_.cursorShapes = understood; }

  // The bytes that turn the last frame written into this one; the first
  // frame, and the first after Invalidate, is drawn whole.
  std::string Render(const Frame& next);
  // Forget what the terminal shows (after a resize or a picture).
  void Invalidate() {
    valid_ = false;
    cursorShape_ = -1;
  }

  // Session modes: alternate screen, no wrap, cursor hidden, mouse reports
  // in SGR encoding (of every motion when anyMotion), Alt as Esc prefix in
  // xterm, and the queries for what the terminal is and can do.
  static std::string EnterSession(bool anyMotion = true);
  // Undoes EnterSession; deletes kitty images when some were shown and
  // gives back the cursor's shape when it was set.
  static std::string LeaveSession(bool kittyImages, bool cursorShapes);
  // Clears the screen in the terminal's own colours; pictures go with it.
  static std::string ClearScreen(bool kittyImages);
  static std::string MoveTo(int row, int column);  // 0-based
  static std::string ResetStyle() { return "\x1b[0m"; }
  static std::string HideCursor() { return "\x1b[?25l"; }

 private:
  void MoveCursor(std::string& out, int row, int column);
  // blank: the cell shows its background alone, which is all it needs set.
  void SetStyle(std::string& out, const Cell& cell, bool blank);
  // What a whole frame is drawn over: a screen cleared (the clearing goes
  // into out) in the terminal's colours, or in the page's most common one.
  Frame Cleared(std::string& out, const Frame& next);
  bool ErasesRuns() const { return traits_.eraseFills && traits_.depth != ColourDepth::kMonochrome; }
  WriterTraits traits_;
  bool valid_ = false;
  Frame last_;
  // What the terminal is known to have now.
  int row_ = -1, column_ = -1;
  bool styleKnown_ = false;
  Cell style_;
  int cursorShape_ = -1;
  bool cursorShown_ = false;
  bool lineDrawing_ = false;
};

}  // namespace frontend
