// The 8 x 16 glyphs of code page 437, gathered from bitmap fonts: console-setup's
// PSF fonts and GNU Unifont's .hex, each glyph from the first font that has its
// Unicode character.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontend {

inline constexpr int kGlyphRows = 16;
// One row a byte, top row first; bit 7 is the leftmost pixel.
using GlyphBits = std::array<uint8_t, kGlyphRows>;

// The 8 x 16 glyphs of one font file, by Unicode character.
using GlyphSet = std::map<char32_t, GlyphBits>;

// A PSF (version 1 or 2) font of 8 x 16 glyphs with a Unicode table; false
// for anything else (another size, no table, a truncated file).
bool ParsePsf(std::string_view bytes, GlyphSet& out);
// GNU Unifont's .hex lines "XXXX:32 hex digits"; wide (16 x 16) glyphs are left out.
// Only the characters of code page 437 are kept.
void ParseUnifontHex(std::string_view text, GlyphSet& out);

struct Font {
  std::array<GlyphBits, 256> glyphs{};  // by code page 437 byte
};

// Each code's glyph from the first set that has its character; nullopt when
// a code is in none of them (missing names the first such code).
std::optional<Font> Cp437Font(const std::vector<const GlyphSet*>& sources, int& missing);

// A font file that the window needs, and the Debian package that ships it.
struct FontFile {
  std::string path;
  std::string package;
};
const std::vector<FontFile>& FontFiles();

// The font from the installed font files (gzip-compressed or plain). On a
// missing or unreadable file, error is one line naming the file and its package.
std::optional<Font> LoadFont(std::string& error);

}  // namespace frontend
