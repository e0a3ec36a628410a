// A PCX writer of the project's own (run-length encoder and header), for the
// demo pictures, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "gif_writer.h"

namespace picenc {

// Packs a picture, given as one number per pixel or as RGB triples, into the bytes of a PCX file.
// EncodePcx fills a 128-byte header, then lays each row out in a line buffer, plane after plane,
// and sends each plane through PcxRun unless compression is off. An 8-bit picture of one plane
// ends with its 256-colour palette.
struct PcxPicture {
  int width = 0, height = 0;
  int bitsPerPixel = 8;  // 1, 2, 4 or 8
  int planes = 1;        // 1 to 4 for 1 bit; 3 for 24-bit colour
  int version = 5;
  bool compressed = true;
  int xmin = 0, ymin = 0;
  int bytesPerLine = 0;           // 0: the least even count
  std::vector<uint8_t> pixels;    // colour numbers (or RGB triples for 24-bit)
  std::vector<Rgb> palette;       // 16 entries into the header, 256 after the 0Ch marker
  int cgaBackground = 0;          // 2-bit pictures: background colour and palette byte
  uint8_t cgaPaletteByte = 0x60;  // palette 1, bright
};

namespace detail {

// The count shares its byte with the 0xC0 mark and has six bits, so a run stops at 63: seventy
// bytes of 7 give FF 07 C7 07.
inline void PcxRun(std::vector<uint8_t>& out, const std::vector<uint8_t>& line) {
  for (size_t i = 0; i < line.size();) {
    size_t j = i;
    while (j < line.size() && j - i < 63 && line[j] == line[i]) ++j;
    const size_t n = j - i;
    // A lone byte of 0xC0 or more would read as a count, so C8 is written as C1 C8.
    if (n > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | n));
    out.push_back(line[i]);
    i = j;
  }
}

}  // namespace detail

inline std::vector<uint8_t> EncodePcx(const PcxPicture& p) {
  std::vector<uint8_t> out(128, 0);
  const bool trueColour = p.planes == 3 && p.bitsPerPixel == 8;
  int bpl = p.bytesPerLine;
  // Whole bytes first, then up to even: 5 pixels of 4 bits need 3 bytes and get 4.
  if (bpl == 0) bpl = ((p.width * p.bitsPerPixel + 7) / 8 + 1) & ~1;
  auto le16 = [&](size_t at, int v) { out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8); };
  out[0] = 10, out[1] = uint8_t(p.version), out[2] = p.compressed ? 1 : 0, out[3] = uint8_t(p.bitsPerPixel);
  le16(4, p.xmin), le16(6, p.ymin), le16(8, p.xmin + p.width - 1), le16(10, p.ymin + p.height - 1);
  le16(12, 72), le16(14, 72);
  if (p.bitsPerPixel == 2 && p.planes == 1) {
    out[16] = uint8_t(p.cgaBackground << 4);
    out[19] = p.cgaPaletteByte;
  } else if (p.bitsPerPixel * p.planes <= 4) {
    for (size_t i = 0; i < 16 && i < p.palette.size(); ++i) {
      out[16 + 3 * i] = p.palette[i].r, out[17 + 3 * i] = p.palette[i].g, out[18 + 3 * i] = p.palette[i].b;
    }
  }
  out[65] = uint8_t(p.planes);
  le16(66, bpl);
  le16(68, 1);
  std::vector<uint8_t> line(size_t(bpl) * size_t(p.planes));
  for (int y = 0; y < p.height; ++y) {
    // Pixels are ORed in below, so bits of the row before must go.
    std::fill(line.begin(), line.end(), uint8_t(0));
    for (int x = 0; x < p.width; ++x) {
      if (trueColour) {
        for (int c = 0; c < 3; ++c) line[size_t(c * bpl + x)] = p.pixels[(size_t(y) * p.width + x) * 3 + c];
        continue;
      }
      const uint8_t v = p.pixels[size_t(y) * p.width + x];
      if (p.planes == 1) {
        const int per = 8 / p.bitsPerPixel;
        // The leftmost pixel takes the high bits: at 2 bits, x = 1 shifts v by 4.
        line[size_t(x / per)] |= uint8_t(v << (8 - p.bitsPerPixel * (x % per + 1)));
      } else {
        for (int pl = 0; pl < p.planes; ++pl)
          if ((v >> pl) & 1) line[size_t(pl * bpl + x / 8)] |= uint8_t(0x80 >> (x % 8));
      }
    }
    if (p.compressed) {
      // Encoding each plane apart keeps a run from crossing into the next plane or row.
      for (int pl = 0; pl < p.planes; ++pl)
        detail::PcxRun(out, std::vector<uint8_t>(line.begin() + pl * bpl, line.begin() + (pl + 1) * bpl));
    } else {
      out.insert(out.end(), line.begin(), line.end());
    }
  }
  if (p.bitsPerPixel == 8 && p.planes == 1) {
    out.push_back(0x0C);
    // Missing entries become black, keeping the table at 768 bytes.
    for (size_t i = 0; i < 256; ++i) {
      const Rgb c = i < p.palette.size() ? p.palette[i] : Rgb{};
      out.push_back(c.r), out.push_back(c.g), out.push_back(c.b);
    }
  }
  return out;
}

}  // namespace picenc
