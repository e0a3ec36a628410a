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

struct Named {
  const char* name;
  machine::Keystroke key;
};

constexpr Named kNamed[] = {
    {"Enter", {0x0D, 0x1C}},  {"Esc", {0x1B, 0x01}},     {"Tab", {0x09, 0x0F}},
    {"Backspace", {0x08, 0x0E}}, {"Space", {0x20, 0x39}}, {"Up", {0, 0x48}},
    {"Down", {0, 0x50}},      {"Left", {0, 0x4B}},       {"Right", {0, 0x4D}},
    {"Home", {0, 0x47}},      {"End", {0, 0x4F}},        {"PgUp", {0, 0x49}},
    {"PgDn", {0, 0x51}},      {"Ins", {0, 0x52}},        {"Del", {0, 0x53}},
    {"Shift+Tab", {0, 0x0F}}, {"F11", {0, 0x85}},        {"F12", {0, 0x86}},
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

uint8_t LetterScan(char letter) {
  char c = char(std::tolower(static_cast<unsigned char>(letter)));
  if (c < 'a' || c > 'z') return 0;
  return kAsciiScan[c - 32];
}

machine::Keystroke KeyForCharacter(uint8_t cp437) {
  if (cp437 >= 32 && cp437 <= 126) return {cp437, kAsciiScan[cp437 - 32]};
  return {cp437, 0};
}

std::optional<machine::Keystroke> KeyForName(std::string_view name) {
  for (const auto& n : kNamed)
    if (EqualsIgnoreCase(name, n.name)) return n.key;
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    std::string digits(name.substr(1));
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      int n = std::stoi(digits);
      if (n >= 1 && n <= 10) return machine::Keystroke{0, uint8_t(0x3A + n)};
    }
  }
  if (name.size() == 5 && (EqualsIgnoreCase(name.substr(0, 4), "Alt+") || EqualsIgnoreCase(name.substr(0, 4), "Alt-"))) {
    if (uint8_t scan = LetterScan(name[4])) return machine::Keystroke{0, scan};
  }
  if (name.size() == 6 && (EqualsIgnoreCase(name.substr(0, 5), "Ctrl+") || EqualsIgnoreCase(name.substr(0, 5), "Ctrl-"))) {
    if (uint8_t scan = LetterScan(name[5])) {
      char c = char(std::tolower(static_cast<unsigned char>(name[5])));
      return machine::Keystroke{uint8_t(c - 'a' + 1), scan};
    }
  }
  // A single character, ASCII or a UTF-8 code point of the code page.
  if (name.size() == 1) return KeyForCharacter(uint8_t(name[0]));
  if (!name.empty()) {
    unsigned char lead = static_cast<unsigned char>(name[0]);
    size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (len == name.size()) {
      char32_t cp = lead & (0x3F >> (len - 1));
      for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(name[i]) & 0x3F);
      if (auto c = UnicodeToCp437(cp)) return KeyForCharacter(*c);
    }
  }
  return std::nullopt;
}

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return uint8_t(cp);
  for (int i = 1; i < 256; ++i)
    if (i != 32 && Cp437ToUnicode(uint8_t(i)) == cp) return uint8_t(i);
  return std::nullopt;
}

}  // namespace frontend
