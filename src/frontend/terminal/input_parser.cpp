#include "frontend/terminal/input_parser.h"

#include <algorithm>
#include <array>
#include <optional>

#include "frontend/common/cp437.h"

namespace frontend {
namespace {

using machine::Keystroke;

constexpr uint8_t kEsc = 0x1B;
// The longest sequence taken as one: what a terminal answers or sends is far
// shorter. Bytes that go on longer without ending the sequence are no
// sequence, so a hostile terminal cannot make the unfinished rest grow
// without bound while it waits for an end that never comes.
constexpr size_t kMaxSequenceBytes = 1024;

// Scan codes of the US layout for ASCII 32..126, 16 a line.
// clang-format off
constexpr uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};
// clang-format on

// The extended keys: scan codes alone and with Shift, Ctrl, Alt.
struct ExtendedKey {
  uint8_t plain, shift, ctrl, alt;
};
// clang-format off
constexpr ExtendedKey kUp{0x48, 0x48, 0x8D, 0x98}, kDown{0x50, 0x50, 0x91, 0xA0},
    kRight{0x4D, 0x4D, 0x74, 0x9D}, kLeft{0x4B, 0x4B, 0x73, 0x9B}, kHome{0x47, 0x47, 0x77, 0x97},
    kEnd{0x4F, 0x4F, 0x75, 0x9F}, kPgUp{0x49, 0x49, 0x84, 0x99}, kPgDn{0x51, 0x51, 0x76, 0xA1},
    kIns{0x52, 0x52, 0x92, 0xA2}, kDel{0x53, 0x53, 0x93, 0xA3};
// clang-format on

ExtendedKey FunctionKey(int n) {  // n = 1..12
  if (n <= 10) {
    const uint8_t i = uint8_t(n - 1);
    return {uint8_t(0x3B + i), uint8_t(0x54 + i), uint8_t(0x5E + i), uint8_t(0x68 + i)};
  }
  const uint8_t i = uint8_t(n - 11);
  return {uint8_t(0x85 + i), uint8_t(0x87 + i), uint8_t(0x89 + i), uint8_t(0x8B + i)};
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Keystroke Extended(const ExtendedKey& k, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 4) return {0, k.ctrl};
  if (bits & 10) return {0, k.alt};
  if (bits & 1) return {0, k.shift};
  return {0, k.plain};
}

InputEvent KeyEvent(Keystroke k) {
  InputEvent e;
  e.type = InputEvent::Type::kKey;
  e.key = k;
  return e;
}

InputEvent MouseEvent(MouseAction action, int button, int column, int row) {
  InputEvent e;
  e.type = InputEvent::Type::kMouse;
  e.mouse = {action, button, column, row};
  return e;
}

// A control character (0..31, 127) as the PC keyboard gives it.
Keystroke ControlKey(uint8_t c) {
  // clang-format off
  switch (c) {
    case 0: return {0, 0x03};  // Ctrl+2 / Ctrl+Space
    case 8: return {8, 0x0E};  // some terminals send ^H for Backspace
    case 9: return {9, 0x0F};
    case 13: return {13, 0x1C};
    case kEsc: return {kEsc, 0x01};
    case 28: return {28, 0x2B};
    case 29: return {29, 0x1B};
    case 30: return {30, 0x07};
    case 31: return {31, 0x0C};
    case 127: return {8, 0x0E};
    default: return {c, kAsciiScan['a' + c - 1 - 32]};  // Ctrl+letter
  }
  // clang-format on
}

// Alt with a key that has a character: the character becomes 0.
Keystroke AltKey(uint8_t c) {
  if (c >= '1' && c <= '9') return {0, uint8_t(0x78 + c - '1')};
  if (c == '0') return {0, 0x81};
  if (c == '-') return {0, 0x82};
  if (c == '=') return {0, 0x83};
  if (c > 32 && c < 127) return {0, kAsciiScan[c - 32]};
  // clang-format off
  switch (c) {
    case kEsc: return {0, 0x01};
    case 8:
    case 127: return {0, 0x0E};
    case 9: return {0, 0xA5};
    case 13: return {0, 0x1C};
    default: return c < 32 ? ControlKey(c) : Keystroke{c, 0x39};
  }
  // clang-format on
}

// The code page 437 byte of a Unicode character, if it has one.
std::optional<uint8_t> Cp437FromUnicode(char32_t cp) {
  static const auto kReverse = [] {
    std::array<std::pair<char32_t, uint8_t>, 128> t{};
    for (int i = 128; i < 255; ++i) t[i - 128] = {Cp437ToUnicode(uint8_t(i)), uint8_t(i)};
    return t;
  }();
  for (auto& [u, b] : kReverse)
    if (u == cp && b) return b;
  return std::nullopt;
}

struct Csi {
  std::vector<int> params;  // missing numbers are 0
  char prefix = 0;          // '?', '<', '>' or '=' before the numbers
  char final = 0;
};

int Param(const Csi& csi, size_t i, int fallback) {
  return i < csi.params.size() && csi.params[i] > 0 ? csi.params[i] : fallback;
}

// A mouse report's button byte (SGR, or X10 less 32): bit 6 the wheel, bit 5
// motion, the low two bits the button (3: none). release: the SGR 'm' end.
// A report with the motion bit is a move whatever else it carries: urxvt
// sends its moves after a wheel notch with the wheel's bits still set (97).
std::optional<InputEvent> DecodeMouse(int b, int column, int row, bool release) {
  if (b & 32) return MouseEvent(MouseAction::kMove, b & 3, column, row);
  if (b & 64) {
    if ((b & 3) == 0) return MouseEvent(MouseAction::kWheelUp, 3, column, row);
    if ((b & 3) == 1) return MouseEvent(MouseAction::kWheelDown, 3, column, row);
    return std::nullopt;  // sideways
  }
  if (release || (b & 3) == 3) return MouseEvent(MouseAction::kRelease, b & 3, column, row);
  return MouseEvent(MouseAction::kPress, b & 3, column, row);
}

InputEvent Answer(InputEvent::Type type, std::vector<int> params) {
  InputEvent e;
  e.type = type;
  e.params = std::move(params);
  return e;
}

// The terminal's answers to the queries of the session's start.
std::optional<InputEvent> DecodeAnswer(const Csi& csi) {
  if (csi.prefix == '?' && csi.final == 'c') return Answer(InputEvent::Type::kDeviceAttributes, csi.params);
  // XTSMGRAPHICS: item 2 (sixel geometry), status 0 (success), width, height.
  if (csi.prefix == '?' && csi.final == 'S' && csi.params.size() >= 4 && csi.params[0] == 2 && csi.params[1] == 0)
    return Answer(InputEvent::Type::kSixelGeometry, {csi.params[2], csi.params[3]});
  if (csi.prefix == 0 && csi.final == 'n' && csi.params == std::vector<int>{0})
    return Answer(InputEvent::Type::kStatus, {});
  if (csi.prefix == 0 && csi.final == 't' && csi.params.size() >= 3) {
    if (csi.params[0] == 6) return Answer(InputEvent::Type::kCellSize, {csi.params[1], csi.params[2]});
    if (csi.params[0] == 4) return Answer(InputEvent::Type::kTextAreaSize, {csi.params[1], csi.params[2]});
  }
  return std::nullopt;
}

// The keys that end in '~': their number says which.
std::optional<InputEvent> DecodeTildeKey(int number, int mod) {
  // clang-format off
  switch (number) {
    case 1: case 7: return KeyEvent(Extended(kHome, mod));
    case 2: return KeyEvent(Extended(kIns, mod));
    case 3: return KeyEvent(Extended(kDel, mod));
    case 4: case 8: return KeyEvent(Extended(kEnd, mod));
    case 5: return KeyEvent(Extended(kPgUp, mod));
    case 6: return KeyEvent(Extended(kPgDn, mod));
    case 11: case 12: case 13: case 14: case 15: return KeyEvent(Extended(FunctionKey(number - 10), mod));
    case 17: case 18: case 19: case 20: case 21: return KeyEvent(Extended(FunctionKey(number - 11), mod));
    case 23: return KeyEvent(Extended(FunctionKey(11), mod));
    case 24: return KeyEvent(Extended(FunctionKey(12), mod));
    default: return std::nullopt;  // paste marks and the like
  }
  // clang-format on
}

// What a complete CSI sequence means; nothing when it means no key.
std::optional<InputEvent> DecodeCsi(const Csi& csi) {
  if (csi.prefix == '<' && (csi.final == 'M' || csi.final == 'm')) {
    if (csi.params.size() < 3) return std::nullopt;
    return DecodeMouse(Param(csi, 0, 0), Param(csi, 1, 1), Param(csi, 2, 1), csi.final == 'm');
  }
  if (csi.prefix != 0 || csi.final == 't' || csi.final == 'n') return DecodeAnswer(csi);
  const int mod = Param(csi, 1, 1);
  // clang-format off
  switch (csi.final) {
    case 'A': return KeyEvent(Extended(kUp, mod));
    case 'B': return KeyEvent(Extended(kDown, mod));
    case 'C': return KeyEvent(Extended(kRight, mod));
    case 'D': return KeyEvent(Extended(kLeft, mod));
    case 'H': return KeyEvent(Extended(kHome, mod));
    case 'F': return KeyEvent(Extended(kEnd, mod));
    case 'P': return KeyEvent(Extended(FunctionKey(1), mod));
    case 'Q': return KeyEvent(Extended(FunctionKey(2), mod));
    case 'R': return KeyEvent(Extended(FunctionKey(3), mod));
    case 'S': return KeyEvent(Extended(FunctionKey(4), mod));
    case 'Z': return KeyEvent({0, 0x0F});  // Shift+Tab
    case '~': return DecodeTildeKey(Param(csi, 0, 0), mod);
    default: return std::nullopt;
  }
  // clang-format on
}

// SS3 (Esc O x): xterm's application cursor keys, F1..F4 and the keypad.
std::optional<InputEvent> DecodeSs3(uint8_t c) {
  // clang-format off
  switch (c) {
    case 'A': return KeyEvent({0, kUp.plain});
    case 'B': return KeyEvent({0, kDown.plain});
    case 'C': return KeyEvent({0, kRight.plain});
    case 'D': return KeyEvent({0, kLeft.plain});
    case 'H': return KeyEvent({0, kHome.plain});
    case 'F': return KeyEvent({0, kEnd.plain});
    case 'P': case 'Q': case 'R': case 'S': return KeyEvent({0, FunctionKey(c - 'P' + 1).plain});
    case 'M': return KeyEvent({13, 0x1C});
    default:
      if (c >= 'j' && c <= 'y') return KeyEvent(AsciiKeystroke(char(c - 'j' + '*')));  // keypad *+,-./0-9
      return std::nullopt;
  }
  // clang-format on
}

// Result of looking at one sequence from position i.
struct Step {
  enum Kind { kDone, kIncomplete, kInvalid };
  Step(Kind k, size_t len = 0, std::optional<InputEvent> e = std::nullopt)
      : kind(k), length(len), event(std::move(e)) {}
  Kind kind;
  size_t length;
  std::optional<InputEvent> event;
};

// The bytes from the sequence's Esc at i up to n, the end of what may be
// looked at; `unfinished` is what a sequence not ended by n gives.
struct Sequence {
  std::string_view bytes;
  size_t i, n;
  Step unfinished;
};

// X10 mouse: Esc [ M and three bytes, each value + 32.
Step ParseX10Mouse(const Sequence& q) {
  if (q.i + 6 > q.n) return {Step::kIncomplete};
  const auto at = [&](size_t k) { return int(uint8_t(q.bytes[q.i + k])) - 32; };
  return {Step::kDone, 6, DecodeMouse(at(3), at(4), at(5), false)};
}

// Linux console F1..F5: Esc [ [ A..E.
Step ParseLinuxFunctionKey(const Sequence& q) {
  if (q.i + 3 >= q.n) return {Step::kIncomplete};
  const uint8_t f = uint8_t(q.bytes[q.i + 3]);
  if (f >= 'A' && f <= 'E') return {Step::kDone, 4, KeyEvent({0, FunctionKey(f - 'A' + 1).plain})};
  return {Step::kInvalid};
}

// Esc [, a prefix, numbers separated by ; or :, intermediate bytes, a final byte.
Step ParseCsi(const Sequence& q) {
  Csi csi;
  size_t j = q.i + 2;
  const std::string_view bytes = q.bytes;
  if (j < q.n && (bytes[j] == '?' || bytes[j] == '<' || bytes[j] == '>' || bytes[j] == '=')) csi.prefix = bytes[j++];
  bool inNumber = false;
  for (; j < q.n; ++j) {
    const uint8_t b = uint8_t(bytes[j]);
    if (b >= '0' && b <= '9') {
      if (!inNumber) csi.params.push_back(0), inNumber = true;
      if (csi.params.back() < 100000) csi.params.back() = csi.params.back() * 10 + (b - '0');
    } else if (b == ';' || b == ':') {
      if (!inNumber) csi.params.push_back(0);
      inNumber = false;
    } else if (b >= 0x20 && b <= 0x2F) {
      // intermediate bytes: kept out of the meaning
    } else if (b >= 0x40 && b <= 0x7E) {
      csi.final = char(b);
      return {Step::kDone, j - q.i + 1, DecodeCsi(csi)};
    } else {
      return {Step::kInvalid};
    }
  }
  return q.unfinished;
}

// A string (device control, OS command, application program command):
// answers of the terminal, ended by ST (Esc \) or, for OSC, BEL. Of them
// only XTVERSION's (DCS > | name ST) means something here.
Step ParseString(const Sequence& q) {
  for (size_t j = q.i + 2; j < q.n; ++j) {
    size_t length = 0;
    if (q.bytes[j] == '\a') {
      length = j - q.i + 1;
    } else if (q.bytes[j] == char(kEsc)) {
      if (j + 1 >= q.n) return q.unfinished;
      if (q.bytes[j + 1] == '\\') length = j - q.i + 2;
    }
    if (length == 0) continue;
    const std::string_view body = q.bytes.substr(q.i + 1, j - q.i - 1);
    Step s(Step::kDone, length);
    if (body.substr(0, 3) == "P>|") {
      InputEvent e;
      e.type = InputEvent::Type::kTerminalName;
      e.text = std::string(body.substr(3));
      s.event = e;
    }
    return s;
  }
  return q.unfinished;
}

// Pre: bytes[i] == Esc and at least one byte follows. Looks at no more than
// kMaxSequenceBytes: a sequence not ended within them is invalid.
Step ParseEscape(std::string_view bytes, size_t i) {
  const size_t n = std::min(bytes.size(), i + kMaxSequenceBytes);
  // An unfinished sequence that has reached its longest is invalid.
  const Sequence q{bytes, i, n, Step(n == bytes.size() ? Step::kIncomplete : Step::kInvalid)};
  const uint8_t c = uint8_t(bytes[i + 1]);
  const uint8_t third = i + 2 < n ? uint8_t(bytes[i + 2]) : 0;
  switch (c) {
    case '[':
      if (third == 'M') return ParseX10Mouse(q);
      if (third == '[') return ParseLinuxFunctionKey(q);
      return ParseCsi(q);
    case 'O':
      if (i + 2 >= n) return {Step::kIncomplete};
      return {Step::kDone, 3, DecodeSs3(third)};
    case 'P':
    case ']':
    case '_':
    case '^':
    case 'X':
      return ParseString(q);
    default:
      // Esc Esc, or Esc and a byte with the meta bit: Esc, then a new start.
      if (c == kEsc || c >= 0x80) return {Step::kDone, 1, KeyEvent(ControlKey(kEsc))};
      return {Step::kDone, 2, KeyEvent(AltKey(c))};  // Esc prefix: Alt
  }
}

// Length of the UTF-8 sequence led by b, 0 when b cannot lead one.
size_t Utf8Length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// A byte from 80h on: UTF-8 for a character of the code page (in a Latin-1
// locale, from A0h on, that character itself), or else a byte with the
// meta bit (Alt).
Step ParseHighByte(std::string_view bytes, size_t i, bool latin1) {
  const auto character = [](char32_t cp) -> std::optional<InputEvent> {
    if (auto code = Cp437FromUnicode(cp)) return KeyEvent({*code, 0});
    return std::nullopt;  // not in the code page: dropped
  };
  const uint8_t b = uint8_t(bytes[i]);
  if (latin1 && b >= 0xA0) return {Step::kDone, 1, character(b)};
  const size_t len = Utf8Length(b);
  bool valid = len > 0;
  for (size_t k = 1; valid && k < len && i + k < bytes.size(); ++k)
    if ((uint8_t(bytes[i + k]) & 0xC0) != 0x80) valid = false;
  if (valid && i + len > bytes.size()) return {Step::kIncomplete};
  if (valid) {
    char32_t cp = b & (0xFF >> (len + 1));
    for (size_t m = 1; m < len; ++m) cp = (cp << 6) | (uint8_t(bytes[i + m]) & 0x3F);
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    if (!overlong) return {Step::kDone, len, character(cp)};
  }
  return {Step::kDone, 1, KeyEvent(AltKey(uint8_t(b & 0x7F)))};
}

}  // namespace

Keystroke AsciiKeystroke(char c) {
  const uint8_t u = uint8_t(c);
  if (u < 32 || u == 127) return ControlKey(u);
  if (u > 127) return {u, 0};
  return {u, kAsciiScan[u - 32]};
}

ParseResult ParseInput(std::string_view bytes, bool final, bool latin1) {
  ParseResult result;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = uint8_t(bytes[i]);
    Step s = b == kEsc  ? (i + 1 < bytes.size() ? ParseEscape(bytes, i) : Step(Step::kIncomplete))
             : b < 0x80 ? Step(Step::kDone, 1, KeyEvent(AsciiKeystroke(char(b))))
                        : ParseHighByte(bytes, i, latin1);
    if (s.kind == Step::kIncomplete && !final) break;
    // Not a sequence after all: its first byte is a key of its own (Esc, or
    // a byte with the meta bit).
    if (s.kind != Step::kDone) s = Step(Step::kDone, 1, KeyEvent(b == kEsc ? ControlKey(kEsc) : AltKey(b & 0x7F)));
    if (s.event) result.events.push_back(*s.event);
    i += s.length;
  }
  result.consumed = i;
  return result;
}

}  // namespace frontend
