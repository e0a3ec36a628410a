// Code page 437 as Unicode: the one table through which every character of
// the text screen reaches a terminal or a dump.
#pragma once

#include <cstdint>
#include <string>

namespace frontend {

// The Unicode code point of a code page 437 byte. 0 and 255 are blanks, and
// 1..31 and 127 are IBM's graphic characters, never control codes.
char32_t Cp437ToUnicode(uint8_t code);
// The same as UTF-8.
const std::string& Cp437ToUtf8(uint8_t code);
// Appends the UTF-8 of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace frontend
