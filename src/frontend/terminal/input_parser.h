// Turns the bytes a terminal sends into PC keystrokes and mouse reports.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace frontend {

enum class MouseAction { kPress, kRelease, kMove };

// One mouse report in terminal cells (1-based). button: 0 left, 1 middle,
// 2 right, 3 none (a move without a button, or an X10 release of all).
struct MouseReport {
  MouseAction action = MouseAction::kMove;
  int button = 3;
  int column = 1;
  int row = 1;
  bool operator==(const MouseReport&) const = default;
};

struct InputEvent {
  enum class Type { kKey, kMouse, kDeviceAttributes, kCellSize };
  Type type = Type::kKey;
  machine::Keystroke key;   // kKey
  MouseReport mouse;        // kMouse
  // kDeviceAttributes: the parameters of a primary device attributes answer;
  // kCellSize: height and width of a cell in pixels.
  std::vector<int> params;
  bool operator==(const InputEvent&) const = default;
};

struct ParseResult {
  std::vector<InputEvent> events;
  size_t consumed = 0;  // bytes used; the rest starts an unfinished sequence
};

// Decodes xterm, tmux, rxvt and Linux console key sequences, SGR and X10
// mouse reports, Esc prefixes (Alt) and 8-bit meta bytes. With final false an
// unfinished sequence at the end is left unconsumed, to be completed by the
// next read; with final true (no more bytes came) a lone Esc is the Esc key
// and an unfinished sequence is taken apart as separate keys. Sequences that
// mean nothing to a PC keyboard (focus, paste marks, wheel, other answers)
// are dropped.
ParseResult ParseInput(std::string_view bytes, bool final);

// The keystroke a US keyboard gives for a printable ASCII character.
machine::Keystroke AsciiKeystroke(char c);

}  // namespace frontend
