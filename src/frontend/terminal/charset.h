// How the code page 437 characters of the text page reach a terminal in the
// character set of its locale: UTF-8 as Unicode; elsewhere the box and block
// characters through the terminal's line-drawing set and the others as their
// Latin-1 or nearest ASCII forms. No byte above 7Fh goes to an ASCII terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace frontend {

enum class Charset { kUtf8, kLatin1, kAscii };

// The character set of the locale that the environment names (LC_ALL,
// LC_CTYPE, LANG), from nl_langinfo(CODESET); ASCII for the C locale.
Charset LocaleCharset(char** env);

struct Glyph {
  std::string bytes;
  bool lineDrawing = false;  // bytes are of the line-drawing set (between smacs and rmacs)
};

class GlyphTable {
 public:
  // acsc: terminfo's pairs of vt100 line-drawing letter and the terminal's
  // character for it; empty when the terminal has no line-drawing set.
  explicit GlyphTable(Charset charset = Charset::kUtf8, const std::string& acsc = {});
  const Glyph& operator[](uint8_t code) const { return glyphs_[code]; }
  Charset GetCharset() const { return charset_; }

 private:
  Charset charset_;
  std::array<Glyph, 256> glyphs_;
};

}  // namespace frontend
