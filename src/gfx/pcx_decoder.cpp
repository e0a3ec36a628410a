#include "gfx/pcx_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PCX_DECODER_SIMD 1
#endif

namespace gfx {
namespace {

int Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

constexpr size_t kVgaPaletteBytes = 769;  // the 0Ch marker and 256 triples
constexpr uint8_t kVgaPaletteMarker = 0x0C;
constexpr int kHeaderBytes = 128;

// Byte b of a line of packed kBits-bit pixels, one byte per pixel: the
// leftmost pixel (the byte's top bits) in the lowest byte of the word. With
// kBits 1 this is also byte b of a bit plane.
template <int kBits>
constexpr std::array<uint64_t, 256> MakeSpread() {
  constexpr int kPerByte = 8 / kBits;
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < kPerByte; ++i)
      t[size_t(b)] |= uint64_t((b >> (8 - kBits * (i + 1))) & ((1 << kBits) - 1)) << (8 * i);
  return t;
}
constexpr std::array<uint64_t, 256> kSpread = MakeSpread<1>();
static_assert(std::endian::native == std::endian::little, "pixels are stored from 64-bit words");

// The first `count` of a line's packed kBits-bit pixels, keeping the bits in
// mask: a table step a byte of the line, whole bytes first.
template <int kBits>
void UnpackPacked(const uint8_t* line, int count, uint8_t mask, uint8_t* out) {
  constexpr int kPerByte = 8 / kBits;
  static constexpr std::array<uint64_t, 256> kTable = MakeSpread<kBits>();
  const uint64_t keep = uint64_t(((1 << kBits) - 1) & mask) * uint64_t(0x0101010101010101);
  const int whole = count / kPerByte;
  for (int i = 0; i < whole; ++i) {
    const uint64_t v = kTable[line[i]] & keep;
    std::memcpy(out + kPerByte * i, &v, kPerByte);
  }
  if (const int k = count - kPerByte * whole; k > 0) {
    const uint64_t v = kTable[line[whole]] & keep;
    std::memcpy(out + kPerByte * whole, &v, size_t(k));  // little-endian: the first k pixels
  }
}

// Colour numbers of the first `count` pixels of a scan line whose planes
// stand `need` bytes apart in `line`, keeping the bits in `mask`, into out.
void Unpack(const PcxHeader& h, const uint8_t* line, int need, int count, uint8_t mask, uint8_t* out) {
  const int bpp = h.bitsPerPixel;
  if (h.planes == 1 && bpp == 8) {
    if (mask == 0xFF) std::memcpy(out, line, size_t(count));
    else
      for (int x = 0; x < count; ++x) out[x] = line[x] & mask;
    return;
  }
  if (h.planes == 1) {
    if (bpp == 1) UnpackPacked<1>(line, count, mask, out);
    else if (bpp == 2) UnpackPacked<2>(line, count, mask, out);
    else UnpackPacked<4>(line, count, mask, out);
    return;
  }
  // Bit planes: plane p gives bit p of each colour number, 8 pixels a step.
  const uint64_t keep = mask * uint64_t(0x0101010101010101);
  const int planes = h.planes;
  const int whole = count / 8;
  auto eight = [&](int i) {
    uint64_t v = kSpread[line[i]];
    for (int p = 1; p < planes; ++p) v |= kSpread[line[p * need + i]] << p;
    return v & keep;
  };
  if (planes == 4) {
    const uint8_t* p1 = line + need;
    const uint8_t* p2 = p1 + need;
    const uint8_t* p3 = p2 + need;
    for (int i = 0; i < whole; ++i) {
      const uint64_t v = (kSpread[line[i]] | kSpread[p1[i]] << 1 | kSpread[p2[i]] << 2 | kSpread[p3[i]] << 3) & keep;
      std::memcpy(out + 8 * i, &v, 8);
    }
  } else {
    for (int i = 0; i < whole; ++i) {
      const uint64_t v = eight(i);
      std::memcpy(out + 8 * i, &v, 8);
    }
  }
  if (const int k = count - 8 * whole; k > 0) {
    const uint64_t v = eight(whole);
    std::memcpy(out + 8 * whole, &v, size_t(k));  // little-endian: the first k pixels
  }
}

// Lines decoded at a time when the planes and lines follow each other in the
// data without padding: about this many bytes.
constexpr int kBatchBytes = 16384;

// Reads the scan lines; for each of the first `rows` calls line(row, bytes)
// with the first `need` bytes of each plane, `need` apart. Lines cut short
// are completed with zero bytes and end the decoding.
template <class LineFn>
PcxStatus ReadLines(BufferedReader& reader, const PcxHeader& h, int need, int rows, PcxSimd simd, LineFn&& line) {
  PcxRleReader rle(reader, h.encoding != 0, simd);
  const int total = need * h.planes;
  const int rest = h.bytesPerLine - need;
  // Without padding the data is one stream of whole lines: a batch of them a call.
  const int batch = rest == 0 ? std::clamp(kBatchBytes / total, 1, rows) : 1;
  std::vector<uint8_t> buffer(size_t(total) * size_t(batch));
  for (int row = 0; row < rows;) {
    const int lines = std::min(batch, rows - row);
    const int want = total * lines;
    int got = 0;
    bool whole = true;
    if (rest == 0) {
      got = rle.Next(buffer.data(), want);
      whole = got == want;
    } else {
      for (int p = 0; p < h.planes && whole; ++p) {
        const int k = rle.Next(buffer.data() + got, need);
        got += k;
        whole = k == need && rle.Skip(rest);
      }
    }
    const int complete = whole ? lines : std::min(got / total, lines - 1);
    for (int k = 0; k < complete; ++k) line(row + k, buffer.data() + size_t(k) * size_t(total), true);
    if (!whole) {
      // What the line held is drawn; the missing bytes count as zero.
      uint8_t* partial = buffer.data() + size_t(complete) * size_t(total);
      std::fill(partial + (got - complete * total), partial + total, uint8_t(0));
      line(row + complete, partial, false);
      return PcxStatus::kCutShort;
    }
    row += lines;
  }
  return PcxStatus::kOk;
}

// 8-bit pixels in one plane shown in all their bits: the decoded bytes are
// the colour numbers, so they go straight into the canvas rows. A line cut
// short is completed with zero bytes and ends the decoding, as in ReadLines.
PcxStatus DecodeStraight(BufferedReader& reader, const PcxHeader& h, const Canvas& canvas, int x0, int y0, int count,
                         int rows) {
  PcxRleReader rle(reader, h.encoding != 0);
  const int rest = h.bytesPerLine - count;
  constexpr int kHead = PcxRleReader::kEndOverwrite;
  if (rest == 0 && canvas.stride == count && count >= kHead) {
    // Rows that follow each other in the canvas: many in one request. Data
    // that ends inside a request may leave changed bytes just past its end,
    // at most the start of the next row: those are kept aside and put back.
    constexpr int kRowsAtATime = 64;
    uint8_t heads[kRowsAtATime][kHead];
    for (int row = 0; row < rows; row += kRowsAtATime) {
      const int lines = std::min(kRowsAtATime, rows - row);
      for (int k = 1; k < lines; ++k) std::memcpy(heads[k], canvas.Row(y0 + row + k) + x0, kHead);
      uint8_t* first = canvas.Row(y0 + row) + x0;
      const int want = count * lines;
      const int got = rle.Next(first, want);
      if (got == want) continue;
      const int partial = got / count;
      std::memset(first + got, 0, size_t((partial + 1) * count - got));
      if (partial + 1 < lines) std::memcpy(canvas.Row(y0 + row + partial + 1) + x0, heads[partial + 1], kHead);
      return PcxStatus::kCutShort;
    }
    return PcxStatus::kOk;
  }
  for (int row = 0; row < rows; ++row) {
    uint8_t* line = canvas.Row(y0 + row) + x0;
    const int got = rle.Next(line, count);
    if (got < count) {
      std::memset(line + got, 0, size_t(count - got));
      return PcxStatus::kCutShort;
    }
    if (rest && !rle.Skip(rest)) return PcxStatus::kCutShort;
  }
  return PcxStatus::kOk;
}

// The first `count` pixels of a true-colour line, whose red, green and blue
// planes stand `count` apart in line, from pixel `from` on, as triples into
// out.
void InterleaveRgb(const uint8_t* line, int count, int from, uint8_t* out) {
  for (int x = from; x < count; ++x) {
    out[3 * x] = line[x];
    out[3 * x + 1] = line[count + x];
    out[3 * x + 2] = line[2 * count + x];
  }
}

#ifdef PCX_DECODER_SIMD
// InterleaveRgb 32 pixels at a time with AVX2, 16 in each half of a register:
// byte t of the j-th 16 bytes of triples is plane (16j + t) % 3, pixel
// (16j + t) / 3, so it is a byte of each plane shuffled into place (index
// 80h gives 0) and the three or-ed, both halves alike.
struct RgbPick {
  alignas(32) uint8_t index[3][3][32];  // [j][plane][byte]
};
constexpr RgbPick MakeRgbPick() {
  RgbPick t{};
  for (int j = 0; j < 3; ++j)
    for (int b = 0; b < 16; ++b) {
      const int k = 16 * j + b;
      for (int plane = 0; plane < 3; ++plane)
        t.index[j][plane][b] = t.index[j][plane][b + 16] = k % 3 == plane ? uint8_t(k / 3) : 0x80;
    }
  return t;
}

[[gnu::target("avx2")]] inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] void InterleaveRgbAvx2(const uint8_t* line, int count, uint8_t* out) {
  static constexpr RgbPick kPick = MakeRgbPick();
  int x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i r = Load32(line + x), g = Load32(line + count + x), b = Load32(line + 2 * count + x);
    __m256i o[3];
    for (int j = 0; j < 3; ++j)
      o[j] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, Load32(kPick.index[j][0])),
                                             _mm256_shuffle_epi8(g, Load32(kPick.index[j][1]))),
                             _mm256_shuffle_epi8(b, Load32(kPick.index[j][2])));
    // The low halves hold the triples of pixels x to x + 15, the high halves those of the next 16.
    __m256i* dst = reinterpret_cast<__m256i*>(out + 3 * x);
    _mm256_storeu_si256(dst, _mm256_permute2x128_si256(o[0], o[1], 0x20));
    _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(o[2], o[0], 0x30));
    _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(o[1], o[2], 0x31));
  }
  InterleaveRgb(line, count, x, out);
}
#endif

}  // namespace

PcxLayout PcxHeader::Layout() const {
  if (planes == 1 && (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8))
    return PcxLayout::kPacked;
  if (bitsPerPixel == 1 && planes >= 2 && planes <= 4) return PcxLayout::kPlanar;
  if (bitsPerPixel == 8 && planes == 3) return PcxLayout::kTrueColour;
  return PcxLayout::kUnsupported;
}

int PcxHeader::ColourBits() const {
  // clang-format off
  switch (Layout()) {
    case PcxLayout::kPacked: return bitsPerPixel;
    case PcxLayout::kPlanar: return planes;
    case PcxLayout::kTrueColour: return 24;
    default: return 0;
  }
  // clang-format on
}

bool ParsePcxHeader(const uint8_t* raw128, PcxHeader& h) {
  h = {};
  std::memcpy(h.raw, raw128, sizeof h.raw);
  if (raw128[0] != kPcxManufacturer) return false;
  h.version = raw128[1];
  h.encoding = raw128[2];
  h.bitsPerPixel = raw128[3];
  h.xmin = Le16(raw128 + 4);
  h.ymin = Le16(raw128 + 6);
  h.xmax = Le16(raw128 + 8);
  h.ymax = Le16(raw128 + 10);
  h.planes = raw128[65];
  h.bytesPerLine = Le16(raw128 + 66);
  h.width = std::max(0, h.xmax - h.xmin + 1);
  h.height = std::max(0, h.ymax - h.ymin + 1);
  return true;
}

Palette ReadPcxPalette(const PcxHeader& h, BufferedReader& reader) {
  Palette pal;
  const int bits = h.ColourBits();
  if (bits == 1) {
    pal.count = 2;
    pal.colours[1] = {0xFF, 0xFF, 0xFF};
  } else if (bits == 2 && h.Layout() == PcxLayout::kPacked) {
    // CGA: background in the high nibble of the first palette byte; the
    // fourth byte's bit 6 picks palette 1 (cyan, magenta, white), bit 5 the
    // bright colours.
    const auto cga = CgaPalette(h.raw[16] >> 4, (h.raw[19] >> 6) & 1, (h.raw[19] >> 5) & 1);
    for (int i = 0; i < 4; ++i) pal.colours[size_t(i)] = cga[size_t(i)];
    pal.count = 4;
    pal.cga = true;
  } else if (bits >= 2 && bits <= 4) {
    // The header's 16 triples; version 3 files carry none and show the
    // default EGA colours.
    pal.count = 16;
    for (int i = 0; i < 16; ++i)
      pal.colours[size_t(i)] = h.version == 3 ? CgaColours()[size_t(i)]
                                              : Rgb{h.raw[16 + 3 * i], h.raw[17 + 3 * i], h.raw[18 + 3 * i]};
  } else if (bits == 8) {
    pal.count = 256;
    for (int i = 0; i < 256; ++i) pal.colours[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    const auto size = reader.Size();
    uint8_t raw[kVgaPaletteBytes];
    if (size && *size >= kHeaderBytes + kVgaPaletteBytes && reader.Seek(uint32_t(*size - kVgaPaletteBytes)) &&
        reader.Read(raw, sizeof raw) == sizeof raw && raw[0] == kVgaPaletteMarker) {
      for (int i = 0; i < 256; ++i) pal.colours[size_t(i)] = {raw[1 + 3 * i], raw[2 + 3 * i], raw[3 + 3 * i]};
    }
    reader.Seek(kHeaderBytes);
  }
  return pal;
}

PcxStatus DecodePcx(BufferedReader& reader, const PcxHeader& h, const Canvas& canvas, int x0, int y0) {
  const PcxLayout layout = h.Layout();
  if (layout == PcxLayout::kUnsupported || layout == PcxLayout::kTrueColour) return PcxStatus::kUnsupported;
  // Pixels of a line that exist in the data and land on the canvas.
  const int dataPixels = h.bytesPerLine * 8 / h.bitsPerPixel;
  const int count = std::min({h.width, dataPixels, canvas.width - x0});
  const int rows = std::min(h.height, canvas.height - y0);
  if (count <= 0 || rows <= 0 || x0 < 0 || y0 < 0) return PcxStatus::kOk;
  const int need = (count * h.bitsPerPixel + 7) / 8;
  const uint8_t mask = canvas.mask;
  if (h.planes == 1 && h.bitsPerPixel == 8 && mask == 0xFF)
    return DecodeStraight(reader, h, canvas, x0, y0, count, rows);
  return ReadLines(reader, h, need, rows, BestPcxSimd(), [&](int row, const uint8_t* line, bool) {
    Unpack(h, line, need, count, mask, canvas.Row(y0 + row) + x0);
  });
}

PcxStatus DecodePcxRgb(BufferedReader& reader, const PcxHeader& h, const RgbCanvas& canvas, int x0, int y0) {
  if (h.Layout() != PcxLayout::kTrueColour) return PcxStatus::kUnsupported;
  const int count = std::min({h.width, h.bytesPerLine, canvas.width - x0});
  const int rows = std::min(h.height, canvas.height - y0);
  if (count <= 0 || rows <= 0 || x0 < 0 || y0 < 0) return PcxStatus::kOk;
  const PcxSimd simd = BestPcxSimd();
  return ReadLines(reader, h, count, rows, simd, [&](int row, const uint8_t* line, bool) {
    uint8_t* dst = canvas.Row(y0 + row) + size_t(x0) * 3;
#ifdef PCX_DECODER_SIMD
    if (simd == PcxSimd::kAvx2) return InterleaveRgbAvx2(line, count, dst);
#endif
    InterleaveRgb(line, count, 0, dst);
  });
}

bool DecodePcx(ByteSource& source, Surface& surface, std::string& error, PcxSimd simd) {
  BufferedReader reader(source);
  uint8_t raw[kHeaderBytes];
  if (reader.Read(raw, sizeof raw) < sizeof raw) {
    error = "the PCX header is cut short";
    return false;
  }
  PcxHeader h;
  if (!ParsePcxHeader(raw, h)) {
    error = "not a PCX file";
    return false;
  }
  if (h.Layout() == PcxLayout::kUnsupported) {
    error = "unsupported PCX layout";
    return false;
  }
  if (h.width == 0 || h.height == 0 || int64_t(h.width) * h.height > kMaxSurfacePixels) {
    error = "the PCX picture's size is out of range";
    return false;
  }
  surface = {};
  surface.width = h.width;
  surface.height = h.height;
  if (h.Layout() != PcxLayout::kTrueColour) {
    surface.palette = ReadPcxPalette(h, reader);
    surface.pixels.assign(size_t(h.width) * size_t(h.height), 0);
    DecodePcx(reader, h, surface.View(), 0, 0);
    return true;
  }
  surface.rgb.assign(size_t(h.width) * size_t(h.height) * 3, 0);
  const int count = std::min(h.width, h.bytesPerLine);
  simd = std::min(simd, BestPcxSimd());
  ReadLines(reader, h, count, h.height, simd, [&](int row, const uint8_t* line, bool) {
    uint8_t* dst = surface.rgb.data() + size_t(row) * size_t(h.width) * 3;
#ifdef PCX_DECODER_SIMD
    if (simd == PcxSimd::kAvx2) return InterleaveRgbAvx2(line, count, dst);
#endif
    InterleaveRgb(line, count, 0, dst);
  });
  return true;
}

}  // namespace gfx
