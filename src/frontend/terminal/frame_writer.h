// The one place that writes the terminal's control sequences: the session's
// set-up and restoration, clearing, and the changes between two frames.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/terminal/text_frame.h"

namespace frontend {

enum class ColourDepth { kDirect, kSixteen, kEight };

// The 16 colours of the VGA text palette as 0xRRGGBB.
uint32_t VgaColour(int index);

// The SGR parameters (without Esc [ and m) that show a cell's colours.
std::string SgrParameters(const Cell& cell, ColourDepth depth);

class FrameWriter {
 public:
  explicit FrameWriter(ColourDepth depth) : depth_(depth) {}

  // The bytes that turn the last frame written into this one; the first
  // frame, and the first after Invalidate, is drawn whole.
  std::string Render(const Frame& next);
  // Forget what the terminal shows (after a resize or a picture).
  void Invalidate() {
    valid_ = false;
    cursorShape_ = -1;
  }

  // Session modes: alternate screen, no wrap, cursor hidden, mouse reports
  // of every motion in SGR encoding, Alt as Esc prefix in xterm, and the
  // query for the terminal's device attributes and cell size.
  static std::string EnterSession();
  // Undoes EnterSession (and deletes kitty images when some were shown).
  static std::string LeaveSession(bool kittyImages);
  // Clears the screen in the terminal's own colours; pictures go with it.
  static std::string ClearScreen(bool kittyImages);
  static std::string MoveTo(int row, int column);  // 0-based
  static std::string ResetStyle() { return "\x1b[0m"; }
  static std::string HideCursor() { return "\x1b[?25l"; }

 private:
  void MoveCursor(std::string& out, int row, int column);
  ColourDepth depth_;
  bool valid_ = false;
  Frame last_;
  // What the terminal is known to have now.
  int row_ = -1, column_ = -1;
  bool styleKnown_ = false;
  Cell style_;
  int cursorShape_ = -1;
  bool cursorShown_ = false;
};

}  // namespace frontend
