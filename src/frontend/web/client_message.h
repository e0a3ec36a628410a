// What the web page sends: keys, typed characters, the pointer, buttons and
// the wheel, and its size, each a short text message. Nothing else reaches
// the PC from a client, and only as input.
//
//   k CODE MODS    a key by its KeyboardEvent.code, MODS the sum of 1 Shift,
//                  2 Ctrl, 4 Alt, 8 Caps Lock
//   c TEXT         characters typed (UTF-8, at most 16 bytes)
//   m X Y          the pointer at that place of the screen, each 0..4095
//                  from its left or top edge to its right or bottom one
//   p B X Y        button B (0 left, 1 right, 2 middle) pressed there
//   r B X Y        ... released there
//   w N            wheel notches, positive towards the user
//   s W H          the page's size in CSS pixels
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace frontend::web {

// The pointer's place on the screen, whatever mode shows on it: the page
// sends it as a fraction of the screen, so a report made just before a mode
// change means the same place after it.
inline constexpr int kScreenSpan = 4096;

struct ClientEvent {
  enum class Kind : uint8_t { kNone, kKeys, kMove, kPress, kRelease, kWheel, kSize };
  Kind kind = Kind::kNone;
  std::vector<machine::Keystroke> keys;  // kKeys: what the BIOS gets
  int x = 0, y = 0;                      // 0..kScreenSpan - 1 of the screen; the size for kSize
  uint16_t button = 0;                   // machine::kButtonLeft, ...
  int notches = 0;
};

// The PC scan code (set 1) of a key by its KeyboardEvent.code, as the window
// maps its keys: grey keys as their keypad twins; 0 for keys a PC lacks.
uint8_t ScanOfCode(std::string_view code);

// One message of the page; nullopt when it is none of the forms above (the
// connection is closed for it). A key the PC keyboard lacks, a combination
// the BIOS drops, or a character code page 437 lacks gives kNone.
std::optional<ClientEvent> ParseClientMessage(std::string_view text);

}  // namespace frontend::web
