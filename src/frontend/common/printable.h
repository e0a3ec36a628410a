// Text from outside (a file name, an option's value) made safe for a
// terminal line: control characters, C1 controls and bytes that are not
// UTF-8 become \xNN, so that no such text can move the cursor or switch the
// terminal's state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace frontend {

inline std::string Printable(std::string_view text) {
  std::string out;
  auto escape = [&](unsigned char c) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence of a character from U+00A0 on passes as it is.
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool whole = length > 0 && i + length <= text.size();
    uint32_t code = whole ? c & (0x7F >> length) : 0;
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};
    if (whole && code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      escape(c);
      ++i;
    }
  }
  return out;
}

}  // namespace frontend
