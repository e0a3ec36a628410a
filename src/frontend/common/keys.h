// Keystrokes as a PC keyboard with the US layout gives them to the BIOS:
// character code and scan code.
#pragma once

#include <optional>
#include <string_view>

#include "machine/keyboard.h"

namespace frontend {

// The keystroke of a character typed on the keyboard: ASCII with the scan
// code of its key; other code page 437 characters with scan code 0.
machine::Keystroke KeyForCharacter(uint8_t cp437);
// Named keys: Enter Esc Tab Backspace Space Up Down Left Right Home End PgUp
// PgDn Ins Del F1..F12 Shift+Tab Alt+A..Z Ctrl+A..Z, or a single character.
std::optional<machine::Keystroke> KeyForName(std::string_view name);
// The scan code of a letter key (a..z, either case); 0 for anything else.
uint8_t LetterScan(char letter);
// The shift states that the BIOS keeps.
struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
};
// What the BIOS puts into its buffer for a key of the US layout, by the key's
// scan code (set 1; the grey keys as their keypad twins) and the shift states;
// nullopt for a shift key itself, or a combination the BIOS drops.
std::optional<machine::Keystroke> BiosKeystroke(uint8_t scan, ShiftState shifts);
// Unicode to code page 437; nullopt for a code point the code page lacks.
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

}  // namespace frontend
