/*
 * Turns one text message from the page into one ClientEvent. ParseClientMessage picks the form by
 * the first letter, splits the rest into words, checks each number against its range and fills
 * only the fields that form uses. A key goes through ScanOfCode and then the BIOS translation,
 * while typed characters go through code page 437. A malformed message gives nullopt; a
 * well-formed one with nothing to pass on gives an event of kind kNone. Nothing is kept from one
 * message to the next.
 */
#include "frontend/web/client_message.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "frontend/common/cp437.h"
#include "frontend/common/keys.h"
#include "machine/mouse.h"

namespace frontend::web {
namespace {

struct CodeScan {
  std::string_view code;
  uint8_t scan;
};

// clang-format off
constexpr CodeScan kCodes[] = {
    {"Escape", 0x01}, {"Minus", 0x0C}, {"Equal", 0x0D}, {"Backspace", 0x0E}, {"Tab", 0x0F},
    {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C}, {"NumpadEnter", 0x1C},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29}, {"Backslash", 0x2B}, {"Comma", 0x33},
    {"Period", 0x34}, {"Slash", 0x35}, {"NumpadDivide", 0x35}, {"NumpadMultiply", 0x37}, {"Space", 0x39},
    {"F11", 0x57}, {"F12", 0x58}, {"NumpadSubtract", 0x4A}, {"NumpadAdd", 0x4E},
    {"Home", 0x47}, {"Numpad7", 0x47}, {"ArrowUp", 0x48}, {"Numpad8", 0x48}, {"PageUp", 0x49},
    {"Numpad9", 0x49}, {"ArrowLeft", 0x4B}, {"Numpad4", 0x4B}, {"Numpad5", 0x4C}, {"ArrowRight", 0x4D},
    {"Numpad6", 0x4D}, {"End", 0x4F}, {"Numpad1", 0x4F}, {"ArrowDown", 0x50}, {"Numpad2", 0x50},
    {"PageDown", 0x51}, {"Numpad3", 0x51}, {"Insert", 0x52}, {"Numpad0", 0x52}, {"Delete", 0x53},
    {"NumpadDecimal", 0x53},
};
// clang-format on

// The blank-separated words of a message.
std::vector<std::string_view> Words(std::string_view text) {
  // Stops after six words: no form takes more than three, so a longer message already fails the
  // caller's count. Two blanks in a row give an empty word, which Number refuses; a single
  // trailing blank adds none.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size() && words.size() <= 5) {
    const size_t j = std::min(text.find(' ', i), text.size());
    words.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return words;
}

// The whole word must be a decimal number in low..high: "12x" fails because the scan ends before
// the x. A minus sign is accepted, a plus sign is not. value may be written even when the result
// is false.
bool Number(std::string_view word, int low, int high, int& value) {
  if (word.empty() || word.size() > 7) return false;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size() && value >= low && value <= high;
}

constexpr int kLargestPixel = kScreenSpan - 1;

}  // namespace

// Letters, digits and F1 to F10 are worked out, the rest looked up in kCodes. The digit keys'
// codes run from 1 to 9 and then 0, so Digit1 gives 0x02, Digit9 0x0A and Digit0 0x0B.
uint8_t ScanOfCode(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return LetterScan(code[3]);
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return code[5] == '0' ? 0x0B : uint8_t(0x02 + (code[5] - '1'));
  int f = 0;
  // F1 to F10 are consecutive, so F10 gives 0x3B + 9 = 0x44. The test for '0' refuses "F01", which
  // Number alone would take; F11 and F12 are out of its range and fall through to the table.
  if (code.size() >= 2 && code[0] == 'F' && Number(code.substr(1), 1, 10, f) && code[1] != '0')
    return uint8_t(0x3B + f - 1);
  for (const CodeScan& c : kCodes)
    if (c.code == code) return c.scan;
  return 0;
}

std::optional<ClientEvent> ParseClientMessage(std::string_view text) {
  if (text.size() < 3 || text[1] != ' ') return std::nullopt;
  ClientEvent e;
  const std::string_view rest = text.substr(2);
  if (text[0] == 'c') {
    // Characters as the layout gave them.
    if (rest.size() > 16) return std::nullopt;
    e.kind = ClientEvent::Kind::kKeys;
    // The loop has no step of its own: NextUtf8 moves i on. Characters without a code page 437
    // byte, and bytes below 32, are left out without failing the message.
    for (size_t i = 0; i < rest.size();)
      if (auto c = UnicodeToCp437(NextUtf8(rest, i)); c && *c >= 32) e.keys.push_back(KeyForCharacter(*c));
    if (e.keys.empty()) e.kind = ClientEvent::Kind::kNone;
    return e;
  }
  const auto words = Words(rest);
  int a = 0, b = 0, c = 0;
  switch (text[0]) {
    case 'k': {
      if (words.size() != 2 || words[0].empty() || words[0].size() > 24 || !Number(words[1], 0, 15, a))
        return std::nullopt;
      const uint8_t scan = ScanOfCode(words[0]);
      // A well-formed code that has no scan code is no error: the event stays kNone and the
      // connection stays open.
      if (!scan) return e;
      // One bit for each modifier: 5 means Shift and Alt.
      const ShiftState s{(a & 1) != 0, (a & 2) != 0, (a & 4) != 0, (a & 8) != 0};
      if (auto key = BiosKeystroke(scan, s)) {
        e.kind = ClientEvent::Kind::kKeys;
        e.keys.push_back(*key);
      }
      return e;
    }
    case 'm':
      if (words.size() != 2 || !Number(words[0], 0, kLargestPixel, a) || !Number(words[1], 0, kLargestPixel, b))
        return std::nullopt;
      e.kind = ClientEvent::Kind::kMove, e.x = a, e.y = b;
      return e;
    case 'p':
    case 'r':
      if (words.size() != 3 || !Number(words[0], 0, 2, a) || !Number(words[1], 0, kLargestPixel, b) ||
          !Number(words[2], 0, kLargestPixel, c))
        return std::nullopt;
      e.kind = text[0] == 'p' ? ClientEvent::Kind::kPress : ClientEvent::Kind::kRelease;
      e.button = a == 0 ? machine::kButtonLeft : a == 1 ? machine::kButtonRight : machine::kButtonMiddle;
      e.x = b, e.y = c;
      return e;
    case 'w':
      if (words.size() != 1 || !Number(words[0], -100, 100, a)) return std::nullopt;
      // Up to 100 notches either way are valid, but at most 10 are passed on: 40 becomes 10. Zero
      // is valid too and does nothing.
      e.kind = a ? ClientEvent::Kind::kWheel : ClientEvent::Kind::kNone;
      e.notches = std::clamp(a, -10, 10);
      return e;
    case 's':
      if (words.size() != 2 || !Number(words[0], 0, 100000, a) || !Number(words[1], 0, 100000, b)) return std::nullopt;
      e.kind = ClientEvent::Kind::kSize, e.x = a, e.y = b;
      return e;
    default:
      return std::nullopt;
  }
}

}  // namespace frontend::web
