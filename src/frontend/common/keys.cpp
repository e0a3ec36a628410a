/*
 * Turns keyboard input into the character and scan code pairs a BIOS would store, by table lookup
 * and without keeping any state. BiosKeystroke starts from a key's scan code and the shift states,
 * as a source that reports real keys needs. KeyForName and KeyForCharacter start from text
 * instead: a name is tried against the fixed names, then the F, Alt and Ctrl forms, and last as
 * one character, which UnicodeToCp437 brings into the code page. Where several tables are searched
 * the first hit decides, so the order of the steps is part of the behaviour.
 */
#include "frontend/common/keys.h"

#include <array>
#include <cctype>
#include <string>

#include "frontend/common/cp437.h"

namespace frontend {
namespace {

// Scan codes of the US layout for the printable ASCII characters, 32..126.
constexpr uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z{|}~
};

// The keystroke is written character first, scan code second; character 0 marks a key that has no
// character, such as the arrows.
struct Named {
  const char* name;
  machine::Keystroke key;
};

// clang-format off
constexpr Named kNamed[] = {
    {"Enter", {0x0D, 0x1C}},  {"Esc", {0x1B, 0x01}},     {"Tab", {0x09, 0x0F}},
    {"Backspace", {0x08, 0x0E}}, {"Space", {0x20, 0x39}}, {"Up", {0, 0x48}},
    {"Down", {0, 0x50}},      {"Left", {0, 0x4B}},       {"Right", {0, 0x4D}},
    {"Home", {0, 0x47}},      {"End", {0, 0x4F}},        {"PgUp", {0, 0x49}},
    {"PgDn", {0, 0x51}},      {"Ins", {0, 0x52}},        {"Del", {0, 0x53}},
    {"Shift+Tab", {0, 0x0F}}, {"F11", {0, 0x85}},        {"F12", {0, 0x86}},
};
// clang-format on

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Equal lengths are needed before the loop, which indexes both strings with the one counter.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The characters of the keys that have one, by scan code: plain and shifted.
struct CharacterKey {
  uint8_t scan;
  char plain, shifted;
};
// clang-format off
constexpr CharacterKey kCharacterKeys[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},  {0x06, '5', '%'},  {0x07, '6', '^'},
    {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},  {0x0C, '-', '_'},  {0x0D, '=', '+'},
    {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'},  {0x14, 't', 'T'},  {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'}, {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'},  {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'},  {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},
    {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'},  {0x35, '/', '?'},  {0x37, '*', '*'},
    {0x39, ' ', ' '}, {0x4A, '-', '-'}, {0x4E, '+', '+'},
};
// clang-format on

// The keys without a character of their own: plain, Shift, Ctrl, Alt as
// whole BIOS words (character low, scan high); 0 where the BIOS gives none.
struct WordKey {
  uint8_t scan;
  uint16_t plain, shift, ctrl, alt;
};
// Each word is what goes into the buffer, so its high byte may differ from the key's own scan
// code: F11 is key 0x57 but reports 0x85. Ctrl+Backspace, 0x0E7F, is character 0x7F with scan
// 0x0E.
constexpr WordKey kWordKeys[] = {
    {0x01, 0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x47, 0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x48, 0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x49, 0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4C, 0x4C00, 0x4C00, 0x8F00, 0x0000},  // keypad 5
    {0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x50, 0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x51, 0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x52, 0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x53, 0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x57, 0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x58, 0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
};

// Ctrl with a character key: the control codes the BIOS gives.
std::optional<machine::Keystroke> CtrlCharacter(uint8_t scan, char plain) {
  // The table's plain letters are lower case, so neither Shift nor Caps Lock matters here: 'c'
  // gives 3 with scan 0x2E.
  if (plain >= 'a' && plain <= 'z') return machine::Keystroke{uint8_t(plain - 'a' + 1), scan};
  // clang-format off
  switch (scan) {
    case 0x03: return machine::Keystroke{0, 0x03};     // Ctrl+2: NUL
    case 0x07: return machine::Keystroke{0x1E, 0x07};  // Ctrl+6
    case 0x0C: return machine::Keystroke{0x1F, 0x0C};  // Ctrl+-
    case 0x1A: return machine::Keystroke{0x1B, 0x1A};
    case 0x1B: return machine::Keystroke{0x1D, 0x1B};
    case 0x2B: return machine::Keystroke{0x1C, 0x2B};
    case 0x39: return machine::Keystroke{' ', 0x39};
    // The three keypad signs report a scan code other than their own, with character 0.
    case 0x37: return machine::Keystroke{0, 0x96};
    case 0x4A: return machine::Keystroke{0, 0x8E};
    case 0x4E: return machine::Keystroke{0, 0x90};
    // The remaining digits and punctuation give no keystroke with Ctrl; Ctrl+1, scan 0x02, ends
    // here.
    default: return std::nullopt;
  }
  // clang-format on
}

}  // namespace

// Looks for the scan code among F1..F10, then the keys given as whole words, then the character
// keys. When several shift keys are down, Alt wins over Ctrl and Ctrl over Shift in all three
// groups. Caps Lock is looked at for letters only.
std::optional<machine::Keystroke> BiosKeystroke(uint8_t scan, ShiftState s) {
  if (scan >= 0x3B && scan <= 0x44) {  // F1..F10
    const uint8_t i = uint8_t(scan - 0x3B);
    // Each shift state has its own run of ten codes. F3 is scan 0x3D, so i is 2: plain 0x3D, Shift
    // 0x56, Ctrl 0x60, Alt 0x6A.
    return machine::Keystroke{0, uint8_t(s.alt ? 0x68 + i : s.ctrl ? 0x5E + i : s.shift ? 0x54 + i : scan)};
  }
  for (const WordKey& k : kWordKeys) {
    if (k.scan != scan) continue;
    const uint16_t word = s.alt ? k.alt : s.ctrl ? k.ctrl : s.shift ? k.shift : k.plain;
    // A zero in the table means no keystroke at all, as for Alt with keypad 5; it must not become
    // a keystroke of character 0 and scan 0.
    if (!word) return std::nullopt;
    return machine::Keystroke::FromWord(word);
  }
  for (const CharacterKey& k : kCharacterKeys) {
    if (k.scan != scan) continue;
    if (s.alt) {
      // Alt with the top row from 1 to = has a run of codes of its own: scan 0x02 gives 0x78 and
      // scan 0x0D gives 0x83.
      if (scan >= 0x02 && scan <= 0x0D) return machine::Keystroke{0, uint8_t(0x78 + scan - 0x02)};
      if (scan == 0x39) return machine::Keystroke{' ', 0x39};
      // Other Alt combinations keep the key's scan code and lose the character, so Alt+Q is
      // character 0 with scan 0x10.
      return machine::Keystroke{0, scan};
    }
    if (s.ctrl) return CtrlCharacter(scan, k.plain);
    const bool letter = k.plain >= 'a' && k.plain <= 'z';
    // Caps Lock reverses Shift for letters and leaves other keys alone: with it on, the A key
    // gives 'A', Shift+A gives 'a', and the 1 key still gives '1'.
    const bool shifted = letter && s.capsLock ? !s.shift : s.shift;
    return machine::Keystroke{uint8_t(shifted ? k.shifted : k.plain), scan};
  }
  return std::nullopt;
}

// Folds the letter to lower case and reads its key from the ASCII table, where 'a' is entry 97 -
// 32 = 65, scan 0x1E. No letter has scan 0, so KeyForName can use 0 as "not a letter".
uint8_t LetterScan(char letter) {
  char c = char(std::tolower(static_cast<unsigned char>(letter)));
  if (c < 'a' || c > 'z') return 0;
  return kAsciiScan[c - 32];
}

machine::Keystroke KeyForCharacter(uint8_t cp437) {
  // The table covers 32 to 126 only; control codes, 127 and the upper half get scan 0.
  if (cp437 >= 32 && cp437 <= 126) return {cp437, kAsciiScan[cp437 - 32]};
  return {cp437, 0};
}

std::optional<machine::Keystroke> KeyForName(std::string_view name) {
  for (const auto& n : kNamed)
    if (EqualsIgnoreCase(name, n.name)) return n.key;
  // Two characters at least, so that a lone F stays a letter. F11 and F12 were already found in
  // the table above.
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    std::string digits(name.substr(1));
    // At most two digits, which also keeps stoi in range. F10 gives 0x3A + 10 = 0x44; F0 or F13
    // matches nothing further down and ends as nullopt.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      int n = std::stoi(digits);
      if (n >= 1 && n <= 10) return machine::Keystroke{0, uint8_t(0x3A + n)};
    }
  }
  if (name.size() == 5 &&
      (EqualsIgnoreCase(name.substr(0, 4), "Alt+") || EqualsIgnoreCase(name.substr(0, 4), "Alt-"))) {
    // Letters only: Alt+1 falls through to nullopt.
    if (uint8_t scan = LetterScan(name[4])) return machine::Keystroke{0, scan};
  }
  if (name.size() == 6 &&
      (EqualsIgnoreCase(name.substr(0, 5), "Ctrl+") || EqualsIgnoreCase(name.substr(0, 5), "Ctrl-"))) {
    if (uint8_t scan = LetterScan(name[5])) {
      char c = char(std::tolower(static_cast<unsigned char>(name[5])));
      return machine::Keystroke{uint8_t(c - 'a' + 1), scan};
    }
  }
  // A single character, ASCII or a UTF-8 code point of the code page.
  if (name.size() == 1) return KeyForCharacter(uint8_t(name[0]));
  if (!name.empty()) {
    unsigned char lead = static_cast<unsigned char>(name[0]);
    // The lead byte tells the length of the sequence. ASCII and continuation bytes give 0, which
    // cannot equal the size of a name that is not empty, so longer unknown names stop here.
    size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (len == name.size()) {
      // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
      // For C3 A9 that is 3, then 3 << 6 | 0x29 = 0xE9.
      char32_t cp = lead & (0x3F >> (len - 1));
      for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(name[i]) & 0x3F);
      if (auto c = UnicodeToCp437(cp)) return KeyForCharacter(*c);
    }
  }
  return std::nullopt;
}

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return uint8_t(cp);
  // A linear search that gives the lowest matching code. Code 0 is never an answer, and 32 was
  // settled by the line above.
  for (int i = 1; i < 256; ++i)
    if (i != 32 && Cp437ToUnicode(uint8_t(i)) == cp) return uint8_t(i);
  return std::nullopt;
}

}  // namespace frontend
