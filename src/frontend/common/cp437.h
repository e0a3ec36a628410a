// Code page 437 as Unicode: the one table through which every character of
// the text screen reaches a terminal or a dump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace frontend {

// The Unicode code point of a code page 437 byte. 0 and 255 are blanks, and
// 1..31 and 127 are IBM's graphic characters, never control codes.
char32_t Cp437ToUnicode(uint8_t code);
// The same as UTF-8.
const std::string& Cp437ToUtf8(uint8_t code);
// Appends the UTF-8 of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// The code point of the UTF-8 sequence at text[i], advancing i past it;
// kBadUtf8 (i past the one byte) for a byte that starts no whole sequence.
inline constexpr char32_t kBadUtf8 = 0xFFFFFFFF;
char32_t NextUtf8(std::string_view text, size_t& i);

}  // namespace frontend
