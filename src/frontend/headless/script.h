// The headless script language: one action a line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/keyboard.h"

namespace frontend {

struct Action {
  enum class Kind {
    kKey,             // keystroke
    kMove,            // pointer to row, col
    kDown,            // button down
    kUp,              // button up
    kWait,            // ticks pass
    kExpect,          // text at row, col
    kExpectAttr,      // attribute at row, col for count cells
    kExpectMode,      // kit mode
    kScreen,          // dump the text page
    kAttrs,           // dump its attributes
    kPicture,         // dump the graphics page as PPM
    kSnapshot,        // the screen as the window shows it, as PNG
    kScaledSnapshot,  // the same through the window's scaler at col x row pixels
  };
  Kind kind = Kind::kKey;
  int line = 0;                               // script line it came from
  std::shared_ptr<const std::string> source;  // the line as written, shared by its steps
  machine::Keystroke key;
  int row = 0, col = 0;  // a cell, 1-based, or a window's height and width
  uint16_t button = 0;
  int count = 0;  // ticks, attribute run length, mode
  uint8_t attribute = 0;
  std::string text;  // expected text (code page 437 bytes) or file name

  bool IsInput() const { return kind == Kind::kKey || kind == Kind::kMove || kind == Kind::kDown || kind == Kind::kUp; }
};

// Parses a whole script; compound actions (type, click, dblclick) become
// their primitive steps. On an error returns nullopt with one line naming
// the script line.
std::optional<std::vector<Action>> ParseScript(const std::string& text, std::string& error);

}  // namespace frontend
