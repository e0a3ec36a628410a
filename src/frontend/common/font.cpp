#include "frontend/common/font.h"

#include <libdeflate.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

#include "frontend/common/cp437.h"

namespace frontend {
namespace {

const std::set<char32_t>& Cp437Characters() {
  static const std::set<char32_t> kAll = [] {
    std::set<char32_t> s;
    for (int i = 0; i < 256; ++i) s.insert(Cp437ToUnicode(uint8_t(i)));
    return s;
  }();
  return kAll;
}

uint32_t Le32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

GlyphBits GlyphAt(std::string_view b, size_t at) {
  GlyphBits g;
  std::memcpy(g.data(), b.data() + at, kGlyphRows);
  return g;
}

// PSF1: 36 04, mode, bytes a glyph; 256 glyphs (512 with mode bit 0), then
// with mode bit 1 a table of 16-bit characters a glyph, FFFFh ending each
// glyph's list and FFFEh starting its sequences (which are left out).
bool IsPsf1(std::string_view b) { return b.size() >= 4 && uint8_t(b[0]) == 0x36 && uint8_t(b[1]) == 0x04; }

bool ParsePsf1(std::string_view b, GlyphSet& out) {
  const uint8_t mode = uint8_t(b[2]);
  const size_t size = uint8_t(b[3]), count = (mode & 1) ? 512 : 256;
  if (size != kGlyphRows || !(mode & 2) || b.size() < 4 + count * size) return false;
  size_t at = 4 + count * size;
  for (size_t glyph = 0; glyph < count && at + 1 < b.size(); ++glyph) {
    bool sequence = false;
    for (; at + 1 < b.size(); at += 2) {
      const char32_t cp = uint8_t(b[at]) | uint8_t(b[at + 1]) << 8;
      if (cp == 0xFFFF) break;
      if (cp == 0xFFFE) sequence = true;
      else if (!sequence) out.emplace(cp, GlyphAt(b, 4 + glyph * size));
    }
    at += 2;
  }
  return true;
}

// PSF2: 72 B5 4A 86, then 32-bit version, header size, flags (bit 0: a
// Unicode table), glyph count, bytes a glyph, height, width; the table
// holds UTF-8 a glyph, FFh ending each glyph's list and FEh starting sequences.
bool IsPsf2(std::string_view b) { return b.size() >= 32 && Le32(b, 0) == 0x864AB572; }

bool ParsePsf2(std::string_view b, GlyphSet& out) {
  const uint32_t header = Le32(b, 8), flags = Le32(b, 12), count = Le32(b, 16), size = Le32(b, 20);
  const uint32_t height = Le32(b, 24), width = Le32(b, 28);
  if (width != 8 || height != kGlyphRows || size != kGlyphRows || !(flags & 1) || count > 0x10000 ||
      b.size() < size_t(header) + size_t(count) * size)
    return false;
  size_t at = size_t(header) + size_t(count) * size;
  for (uint32_t glyph = 0; glyph < count && at < b.size(); ++glyph) {
    bool sequence = false;
    while (at < b.size() && uint8_t(b[at]) != 0xFF) {
      if (uint8_t(b[at]) == 0xFE) {
        sequence = true;
        ++at;
        continue;
      }
      const char32_t cp = NextUtf8(b, at);
      if (!sequence && cp != kBadUtf8) out.emplace(cp, GlyphAt(b, header + size_t(glyph) * size));
    }
    ++at;
  }
  return true;
}

}  // namespace

bool ParsePsf(std::string_view b, GlyphSet& out) {
  if (IsPsf1(b)) return ParsePsf1(b, out);
  if (IsPsf2(b)) return ParsePsf2(b, out);
  return false;
}

void ParseUnifontHex(std::string_view text, GlyphSet& out) {
  const auto& wanted = Cp437Characters();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.size() - colon - 1 != 2 * kGlyphRows) continue;
    uint32_t cp = 0;
    auto [p, ec] = std::from_chars(line.data(), line.data() + colon, cp, 16);
    if (ec != std::errc() || p != line.data() + colon) continue;
    if (cp > *wanted.rbegin()) break;  // the file is in character order
    if (!wanted.count(cp)) continue;
    GlyphBits g;
    bool ok = true;
    for (int r = 0; r < kGlyphRows && ok; ++r) {
      const char* digits = line.data() + colon + 1 + 2 * r;
      auto [q, e] = std::from_chars(digits, digits + 2, g[size_t(r)], 16);
      ok = e == std::errc() && q == digits + 2;
    }
    if (ok) out.emplace(cp, g);
  }
}

std::optional<Font> Cp437Font(const std::vector<const GlyphSet*>& sources, int& missing) {
  Font font;
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = Cp437ToUnicode(uint8_t(code));
    const GlyphBits* found = nullptr;
    for (const GlyphSet* s : sources) {
      auto it = s->find(cp);
      if (it != s->end()) {
        found = &it->second;
        break;
      }
    }
    if (!found) {
      missing = code;
      return std::nullopt;
    }
    font.glyphs[size_t(code)] = *found;
  }
  return font;
}

const std::vector<FontFile>& FontFiles() {
  // The console font with the VGA's look that covers the most of code page 437
  // (it lacks a few arrows and accented letters), then Unifont for the rest.
  static const std::vector<FontFile> kFiles = {
      {"/usr/share/consolefonts/FullGreek-VGA16.psf.gz", "console-setup-linux"},
      {"/usr/share/unifont/unifont.hex", "unifont"},
  };
  return kFiles;
}

// The bytes of the font file open as f (closed here), gunzipped when it is
// a gzip file (of one member, as the console fonts are); nullopt when it
// cannot be read.
std::optional<std::string> ReadFontFile(std::FILE* f) {
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool readOk = !std::ferror(f);
  std::fclose(f);
  if (!readOk) return std::nullopt;
  if (bytes.size() < 18 || bytes[0] != '\x1f' || bytes[1] != '\x8b') return bytes;
  // The size it unpacks to stands in its last four bytes.
  constexpr size_t kLargest = 64 << 20;
  const auto* tail = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
  const size_t size = size_t(tail[0]) | size_t(tail[1]) << 8 | size_t(tail[2]) << 16 | size_t(tail[3]) << 24;
  if (size > kLargest) return std::nullopt;
  std::string out(size, '\0');
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) return std::nullopt;
  const libdeflate_result r = libdeflate_gzip_decompress(d, bytes.data(), bytes.size(), out.data(), size, nullptr);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS) return std::nullopt;
  return out;
}

std::optional<Font> LoadFont(std::string& error) {
  std::vector<GlyphSet> sets;
  for (const FontFile& f : FontFiles()) {
    const std::string need = "the window needs the font " + f.path + " (Debian package " + f.package + ")";
    std::FILE* in = std::fopen(f.path.c_str(), "rb");
    if (!in) {
      error = need;
      return std::nullopt;
    }
    std::optional<std::string> read = ReadFontFile(in);
    const bool readOk = read.has_value();
    const std::string bytes = readOk ? std::move(*read) : std::string();
    GlyphSet set;
    const bool parsed = f.path.ends_with(".hex") ? (ParseUnifontHex(bytes, set), !set.empty()) : ParsePsf(bytes, set);
    if (!readOk || !parsed) {
      error = need + ", but cannot read it";
      return std::nullopt;
    }
    sets.push_back(std::move(set));
  }
  std::vector<const GlyphSet*> sources;
  for (const GlyphSet& s : sets) sources.push_back(&s);
  int missing = 0;
  auto font = Cp437Font(sources, missing);
  if (!font) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02Xh", missing);
    error = std::string("no installed font has the glyph of code ") + hex + " (Debian package unifont)";
  }
  return font;
}

}  // namespace frontend
