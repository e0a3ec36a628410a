#include "frontend/terminal/charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstring>

#include "frontend/common/cp437.h"

namespace frontend {
namespace {

// For each code outside printable ASCII: the vt100 line-drawing letter of a
// box or block character (0 for none), and the nearest ASCII character.
// Double lines share the single lines' letters; the line-drawing set has
// only one kind.
struct Fallback {
  char lineDrawing;
  char ascii;
};

// Codes 0..31, 16 a line.
// clang-format off
constexpr Fallback kLow[32] = {
    {0, ' '}, {0, 'o'}, {0, 'o'}, {0, 'v'}, {0, '*'}, {0, '*'}, {0, '*'}, {0, '*'},
    {0, '#'}, {0, 'o'}, {0, '#'}, {0, '*'}, {0, '*'}, {0, '*'}, {0, '*'}, {0, '*'},
    {0, '>'}, {0, '<'}, {0, '|'}, {0, '!'}, {0, 'P'}, {0, 'S'}, {0, '_'}, {0, '|'},
    {0, '^'}, {0, 'v'}, {0, '>'}, {0, '<'}, {0, 'L'}, {0, '-'}, {0, '^'}, {0, 'v'},
};
// clang-format on

// Codes 127..255, 16 a line from 128; 127 (the house) apart.
constexpr Fallback kHouse{0, '^'};
// clang-format off
constexpr Fallback kHigh[128] = {
    // Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    {0, 'C'}, {0, 'u'}, {0, 'e'}, {0, 'a'}, {0, 'a'}, {0, 'a'}, {0, 'a'}, {0, 'c'},
    {0, 'e'}, {0, 'e'}, {0, 'e'}, {0, 'i'}, {0, 'i'}, {0, 'i'}, {0, 'A'}, {0, 'A'},
    // É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    {0, 'E'}, {0, 'a'}, {0, 'A'}, {0, 'o'}, {0, 'o'}, {0, 'o'}, {0, 'u'}, {0, 'u'},
    {0, 'y'}, {0, 'O'}, {0, 'U'}, {0, 'c'}, {0, 'L'}, {0, 'Y'}, {0, 'P'}, {0, 'f'},
    // á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    {0, 'a'}, {0, 'i'}, {0, 'o'}, {0, 'u'}, {0, 'n'}, {0, 'N'}, {0, 'a'}, {0, 'o'},
    {0, '?'}, {0, '-'}, {0, '-'}, {0, '/'}, {0, '/'}, {0, '!'}, {0, '<'}, {0, '>'},
    // ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    {'a', ':'}, {'a', '%'}, {'a', '#'}, {'x', '|'}, {'u', '+'}, {'u', '+'}, {'u', '+'}, {'k', '+'},
    {'k', '+'}, {'u', '+'}, {'x', '|'}, {'k', '+'}, {'j', '+'}, {'j', '+'}, {'j', '+'}, {'k', '+'},
    // └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    {'m', '+'}, {'v', '+'}, {'w', '+'}, {'t', '+'}, {'q', '-'}, {'n', '+'}, {'t', '+'}, {'t', '+'},
    {'m', '+'}, {'l', '+'}, {'v', '+'}, {'w', '+'}, {'t', '+'}, {'q', '='}, {'n', '+'}, {'v', '+'},
    // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    {'v', '+'}, {'w', '+'}, {'w', '+'}, {'m', '+'}, {'m', '+'}, {'l', '+'}, {'l', '+'}, {'n', '+'},
    {'n', '+'}, {'j', '+'}, {'l', '+'}, {'0', '#'}, {'0', '#'}, {'0', '#'}, {'0', '#'}, {'0', '#'},
    // α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    {0, 'a'}, {0, 'B'}, {0, 'G'}, {0, 'p'}, {0, 'S'}, {0, 's'}, {0, 'u'}, {0, 't'},
    {0, 'F'}, {0, 'O'}, {0, 'O'}, {0, 'd'}, {0, '8'}, {0, 'f'}, {0, 'e'}, {0, 'n'},
    // ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ (blank)
    {0, '='}, {0, '+'}, {0, '>'}, {0, '<'}, {0, '('}, {0, ')'}, {0, '/'}, {0, '~'},
    {0, 'o'}, {0, '.'}, {0, '.'}, {0, 'v'}, {0, 'n'}, {0, '2'}, {0, '#'}, {0, ' '},
};
// clang-format on

const Fallback* FallbackOf(uint8_t code) {
  if (code < 32) return &kLow[code];
  if (code == 127) return &kHouse;
  if (code > 127) return &kHigh[code - 128];
  return nullptr;  // printable ASCII stands for itself
}

// "UTF-8", "utf8", "ISO-8859-1", "iso88591": letters and digits only, lower case.
std::string Normalized(const char* name) {
  std::string out;
  for (const char* c = name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) out += char(std::tolower(static_cast<unsigned char>(*c)));
  return out;
}

const char* EnvValue(char** env, const char* name) {
  const size_t len = std::strlen(name);
  for (char** e = env; e && *e; ++e)
    if (std::strncmp(*e, name, len) == 0 && (*e)[len] == '=' && (*e)[len + 1]) return *e + len + 1;
  return nullptr;
}

}  // namespace

Charset LocaleCharset(char** env) {
  const char* name = EnvValue(env, "LC_ALL");
  if (!name) name = EnvValue(env, "LC_CTYPE");
  if (!name) name = EnvValue(env, "LANG");
  if (!name) name = "C";
  std::string codeset;
  if (locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t(0))) {
    codeset = Normalized(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
  } else {
    // A locale that is not installed: its name still says its character set.
    const char* dot = std::strchr(name, '.');
    codeset = dot ? Normalized(std::string(dot + 1, std::strcspn(dot + 1, "@")).c_str()) : "";
  }
  if (codeset == "utf8") return Charset::kUtf8;
  if (codeset == "iso88591" || codeset == "latin1") return Charset::kLatin1;
  return Charset::kAscii;
}

GlyphTable::GlyphTable(Charset charset, const std::string& acsc) : charset_(charset) {
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs_[code];
    const Fallback* fallback = FallbackOf(uint8_t(code));
    const char32_t unicode = Cp437ToUnicode(uint8_t(code));
    if (charset == Charset::kUtf8 || !fallback) {
      g.bytes = Cp437ToUtf8(uint8_t(code));
      continue;
    }
    g.bytes = std::string(1, fallback->ascii);
    if (fallback->lineDrawing) {
      for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const unsigned char mine = static_cast<unsigned char>(acsc[i + 1]);
        // A terminal character above 7Fh stays out of an ASCII terminal.
        if (acsc[i] != fallback->lineDrawing || (charset == Charset::kAscii && mine > 0x7F)) continue;
        g.bytes = std::string(1, char(mine));
        g.lineDrawing = true;
        break;
      }
    } else if (charset == Charset::kLatin1 && unicode >= 0xA0 && unicode <= 0xFF) {
      g.bytes = std::string(1, char(unicode));
    }
  }
}

}  // namespace frontend
