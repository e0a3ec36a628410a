// Questions to the terminfo database (kept apart: its header defines macros
// with common names).
#pragma once

#include <string>

namespace frontend {

// What the terminfo entry of a terminal type says of the terminal.
struct TerminalDescription {
  bool known = false;             // there is such an entry
  int colours = -1;               // -1: the entry names no colours
  bool cursorAddressing = false;  // cup
  bool cursorShapes = false;      // Ss (DECSCUSR)
  std::string acsc;               // the line-drawing set: pairs of vt100 letter, terminal character
  std::string smacs, rmacs;       // into and out of the line-drawing set
  std::string enacs;              // makes the line-drawing set ready (some terminals need it first)
  bool backgroundErase = false;   // bce: erased cells take the current background
  bool eraseCharacters = false;   // ech
  bool repeat = false;            // rep, as ECMA-48's REP (CSI n b): the last character again
};

TerminalDescription DescribeTerminal(const std::string& term);

}  // namespace frontend
