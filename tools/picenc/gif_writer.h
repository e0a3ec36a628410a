// A GIF writer of the project's own (LZW encoder and file blocks), for the
// demo pictures, the tests and the benchmarks. Header-only so that each of
// them can use it without a library of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace picenc {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height colour numbers
  bool interlaced = false;
  std::vector<Rgb> localTable;  // empty: none
  // A graphic control extension is written when any of these is set.
  int transparent = -1;        // colour number left untouched, or -1
  int delay = 0;               // hundredths of a second before the next image
  int disposal = 0;            // 0..3
  int minCodeSize = 0;         // 0: from the colour table's size (at least 2)
  int clearEvery = 0;          // > 0: a clear code after that many codes
  bool deferredClear = false;  // go on with a full table instead of clearing
  bool endCode = true;         // write the end-of-information code
};

struct GifFile {
  bool version89a = false;
  int screenWidth = 0, screenHeight = 0;
  std::vector<Rgb> globalTable;  // 2, 4, ... 256 entries, or empty
  uint8_t background = 0;
  std::string comment;  // a comment extension when not empty (89a)
  int loopCount = -1;   // >= 0: a NETSCAPE2.0 loop count (0 for ever)
  std::vector<GifFrame> frames;
};

namespace detail {

inline int TableBits(size_t entries) {
  int bits = 1;
  while ((size_t(1) << bits) < entries && bits < 8) ++bits;
  return bits;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(int code, int size) {
    acc_ |= uint32_t(code) << n_;
    n_ += size;
    while (n_ >= 8) {
      Byte(uint8_t(acc_));
      acc_ >>= 8;
      n_ -= 8;
    }
  }
  void Finish() {
    if (n_ > 0) Byte(uint8_t(acc_));
    if (blockLen_) Flush();
    out_.push_back(0);
  }

 private:
  void Byte(uint8_t b) {
    block_[blockLen_++] = b;
    if (blockLen_ == 255) Flush();
  }
  void Flush() {
    out_.push_back(uint8_t(blockLen_));
    out_.insert(out_.end(), block_, block_ + blockLen_);
    blockLen_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint32_t acc_ = 0;
  int n_ = 0;
  uint8_t block_[255];
  int blockLen_ = 0;
};

inline void Le16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

inline void Table(std::vector<uint8_t>& out, const std::vector<Rgb>& t, int bits) {
  for (int i = 0; i < (1 << bits); ++i) {
    const Rgb c = size_t(i) < t.size() ? t[size_t(i)] : Rgb{};
    out.push_back(c.r), out.push_back(c.g), out.push_back(c.b);
  }
}

// LZW: the decoder adds a string for every code after the first following a
// clear, one code behind the encoder; both widen the code when the next free
// code reaches 2^size, the encoder checking right after each output.
inline void Lzw(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, int m, int clearEvery, bool deferred,
                bool endCode) {
  out.push_back(uint8_t(m));
  BitWriter bits(out);
  const int clear = 1 << m, eoi = clear + 1;
  std::vector<uint16_t> dict(size_t(4096) * 256, 0);
  std::vector<int> touched;
  int size = m + 1, next = clear + 2, sinceClear = 0;
  auto reset = [&] {
    for (int k : touched) dict[size_t(k)] = 0;
    touched.clear();
    size = m + 1;
    next = clear + 2;
    sinceClear = 0;
  };
  auto emit = [&](int code) {
    bits.Put(code, size);
    if (next >= (1 << size) && size < 12) ++size;
    ++sinceClear;
  };
  bits.Put(clear, size);
  if (data.empty()) {
    if (endCode) bits.Put(eoi, size);
    bits.Finish();
    return;
  }
  const uint8_t mask = uint8_t((1 << m) - 1);
  int prefix = data[0] & mask;
  for (size_t i = 1; i < data.size(); ++i) {
    const int k = data[i] & mask;
    const size_t key = size_t(prefix) * 256 + size_t(k);
    if (dict[key]) {
      prefix = dict[key];
      continue;
    }
    emit(prefix);
    if (next < 4096) {
      dict[key] = uint16_t(next++);
      touched.push_back(int(key));
    } else if (!deferred) {
      bits.Put(clear, size);
      reset();
    }
    if (clearEvery > 0 && sinceClear >= clearEvery) {
      bits.Put(clear, size);
      reset();
    }
    prefix = k;
  }
  emit(prefix);
  if (endCode) bits.Put(eoi, size);
  bits.Finish();
}

}  // namespace detail

inline std::vector<uint8_t> EncodeGif(const GifFile& file) {
  using detail::Le16;
  using detail::Lzw;
  using detail::Table;
  using detail::TableBits;
  const char* sig = file.version89a ? "GIF89a" : "GIF87a";
  std::vector<uint8_t> out(sig, sig + 6);
  Le16(out, file.screenWidth);
  Le16(out, file.screenHeight);
  const int gbits = file.globalTable.empty() ? 1 : TableBits(file.globalTable.size());
  out.push_back(uint8_t((file.globalTable.empty() ? 0 : 0x80) | ((gbits - 1) << 4) | (gbits - 1)));
  out.push_back(file.background);
  out.push_back(0);
  if (!file.globalTable.empty()) Table(out, file.globalTable, gbits);
  if (!file.comment.empty()) {
    out.push_back(0x21), out.push_back(0xFE);
    for (size_t i = 0; i < file.comment.size(); i += 255) {
      const size_t n = std::min<size_t>(255, file.comment.size() - i);
      out.push_back(uint8_t(n));
      out.insert(out.end(), file.comment.begin() + long(i), file.comment.begin() + long(i + n));
    }
    out.push_back(0);
  }
  if (file.loopCount >= 0) {
    const char* app = "NETSCAPE2.0";
    out.insert(out.end(), {0x21, 0xFF, 11});
    out.insert(out.end(), app, app + 11);
    out.insert(out.end(), {3, 1, uint8_t(file.loopCount), uint8_t(file.loopCount >> 8), 0});
  }
  for (const GifFrame& f : file.frames) {
    if (f.transparent >= 0 || f.delay || f.disposal) {
      const uint8_t flags = uint8_t((f.disposal & 7) << 2 | (f.transparent >= 0 ? 1 : 0));
      out.insert(out.end(), {0x21, 0xF9, 4, flags, uint8_t(f.delay), uint8_t(f.delay >> 8),
                             uint8_t(f.transparent >= 0 ? f.transparent : 0), 0});
    }
    out.push_back(0x2C);
    Le16(out, f.left), Le16(out, f.top), Le16(out, f.width), Le16(out, f.height);
    const int lbits = f.localTable.empty() ? 0 : TableBits(f.localTable.size());
    out.push_back(uint8_t((lbits ? 0x80 | (lbits - 1) : 0) | (f.interlaced ? 0x40 : 0)));
    if (lbits) Table(out, f.localTable, lbits);
    int m = f.minCodeSize;
    if (m == 0) m = std::max(2, lbits ? lbits : gbits);
    std::vector<uint8_t> ordered;
    if (!f.interlaced) {
      ordered = f.pixels;
    } else {
      static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = kStart[p]; y < f.height; y += kStep[p])
          ordered.insert(ordered.end(), f.pixels.begin() + long(y) * f.width, f.pixels.begin() + long(y + 1) * f.width);
    }
    Lzw(out, ordered, m, f.clearEvery, f.deferredClear, f.endCode);
  }
  out.push_back(0x3B);
  return out;
}

}  // namespace picenc
