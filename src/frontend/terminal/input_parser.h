// Turns the bytes a terminal sends into PC keystrokes, mouse reports and the
// terminal's answers to the host's queries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace frontend {

enum class MouseAction { kPress, kRelease, kMove, kWheelUp, kWheelDown };

// One mouse report in terminal cells (1-based). button: 0 left, 1 middle,
// 2 right, 3 none (an X10 release of all). A move carries the button bits
// the terminal sent, which say nothing reliable (urxvt sends 0, the left
// button, for a move with no button down).
struct MouseReport {
  MouseAction action = MouseAction::kMove;
  int button = 3;
  int column = 1;
  int row = 1;
  bool operator==(const MouseReport&) const = default;
};

struct InputEvent {
  enum class Type { kKey, kMouse, kDeviceAttributes, kCellSize, kTextAreaSize, kSixelGeometry, kTerminalName, kStatus };
  Type type = Type::kKey;
  machine::Keystroke key;  // kKey
  MouseReport mouse;       // kMouse
  // kDeviceAttributes: the parameters of a primary device attributes answer;
  // kCellSize, kTextAreaSize: height and width in pixels (CSI 16 t, CSI 14 t);
  // kSixelGeometry: width and height of the largest sixel image (XTSMGRAPHICS).
  std::vector<int> params;
  std::string text;  // kTerminalName: the XTVERSION answer, such as XTerm(388)
  // kStatus carries nothing: the answer to a status report request (CSI 5 n),
  // which the terminal gives once it has taken all that was sent before it.
  bool operator==(const InputEvent&) const = default;
};

struct ParseResult {
  std::vector<InputEvent> events;
  size_t consumed = 0;  // bytes used; the rest starts an unfinished sequence
};

// Decodes xterm, tmux, rxvt and Linux console key sequences, SGR and X10
// mouse reports (the wheel included), Esc prefixes (Alt) and 8-bit meta
// bytes. With final false an unfinished sequence at the end is left
// unconsumed, to be completed by the next read; with final true (no more
// bytes came) a lone Esc is the Esc key and an unfinished sequence is taken
// apart as separate keys. Sequences that mean nothing to a PC keyboard
// (focus, paste marks, other answers) are dropped. latin1: the terminal's
// locale is Latin-1, whose bytes from A0h on are characters, not UTF-8.
ParseResult ParseInput(std::string_view bytes, bool final, bool latin1 = false);

// The keystroke a US keyboard gives for a printable ASCII character.
machine::Keystroke AsciiKeystroke(char c);

}  // namespace frontend
