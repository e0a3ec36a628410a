#include "gfx/pcx_rle.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gfx {
namespace {

constexpr size_t kBlock = 64;
// Input a block may look at: its 64 bytes, the value of a run byte at its
// end, and the over-read of 16-byte copies.
constexpr size_t kBlockReach = kBlock + 16;
constexpr uint64_t kEvenBits = 0x5555555555555555;

// Bit j set when byte j of the 8 at p is C0h or above.
inline uint64_t HighBytes8(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  const uint64_t hi = w & (w << 1) & 0x8080808080808080;
  // Gathers bit 7 of each byte into the top byte.
  return ((hi >> 7) * 0x0102040810204080) >> 56;
}

// Copies 0 <= n <= 64 bytes in whole 16-byte pieces, at least one (up to 16
// more read and written). Most stretches of literals are shorter than 16: one
// store and no loop.
inline void CopyPieces(uint8_t* dst, const uint8_t* src, size_t n) {
  std::memcpy(dst, src, 16);
  if (n > 16) [[unlikely]]
    for (size_t k = 16; k < n; k += 16) std::memcpy(dst + k, src + k, 16);
}

}  // namespace

// Bit j set for each run byte j of the block of 64 at s, which starts on a
// token; bit 64 (as `spill`) when the last byte is a run byte whose value
// lies past the block.
inline uint64_t RunBytes(const uint8_t* s) {
  uint64_t high = 0;
  for (size_t k = 0; k < kBlock / 8; ++k) high |= HighBytes8(s + 8 * k) << (8 * k);
  // In each stretch of bytes >= C0h the first is a run byte, the next its
  // value, and so on alternately: the run bytes are those an even distance
  // from the stretch's start. Adding the starts at even positions clears
  // exactly the stretches that begin there.
  const uint64_t starts = high & ~(high << 1);
  const uint64_t carried = high + (starts & kEvenBits);
  return (high & ~carried & kEvenBits) | (high & carried & ~kEvenBits);
}

// Writes the run of the run byte at *run: count copies of run[1] (up to 8
// more written); the count.
inline size_t PutRun(uint8_t* out, const uint8_t* run) {
  const size_t count = run[0] & 0x3F;
  const uint8_t value = run[1];
  if (count <= 8) [[likely]] {
    const uint64_t v = value * uint64_t(0x0101010101010101);
    std::memcpy(out, &v, 8);
  } else {
    std::memset(out, value, count);
  }
  return count;
}

// The most a block can give: 32 runs of 63.
constexpr int kMaxBlockOutput = int(kBlock) / 2 * 63;

size_t PcxRleReader::DecodeBlocks(const uint8_t* w, size_t avail, uint8_t*& dst, int& n) {
  static_assert(std::endian::native == std::endian::little, "the block scan loads little-endian words");
  size_t i = 0;
  uint8_t* out = dst;
  uint8_t* const end = dst + n;
  // Blocks whose output surely fits: nothing checked a run.
  while (avail - i >= kBlockReach && end - out >= kMaxBlockOutput) {
    const uint8_t* s = w + i;
    const uint8_t* from = s;  // the first byte not yet decoded
    for (uint64_t runs = RunBytes(s); runs; runs &= runs - 1) {
      const uint8_t* run = s + std::countr_zero(runs);
      CopyPieces(out, from, size_t(run - from));
      out += run - from;
      out += PutRun(out, run);
      from = run + 2;
    }
    if (from < s + kBlock) {
      CopyPieces(out, from, size_t(s + kBlock - from));
      out += s + kBlock - from;
      from = s + kBlock;
    }
    i += size_t(from - s);  // 65 when the last run's value lies past the block
  }
  // Near the end of the request: each run checked against the room left.
  while (avail - i >= kBlockReach && out < end) {
    const uint8_t* s = w + i;
    const uint8_t* from = s;
    bool full = false;
    for (uint64_t runs = RunBytes(s); runs; runs &= runs - 1) {
      const uint8_t* run = s + std::countr_zero(runs);
      if ((run - from) + (run[0] & 0x3F) > end - out) {
        full = true;
        break;
      }
      CopyPieces(out, from, size_t(run - from));
      out += run - from;
      out += PutRun(out, run);
      from = run + 2;
    }
    if (!full && from < s + kBlock) {
      if (s + kBlock - from > end - out) {
        full = true;
      } else {
        CopyPieces(out, from, size_t(s + kBlock - from));
        out += s + kBlock - from;
        from = s + kBlock;
      }
    }
    i += size_t(from - s);
    if (full) break;
  }
  n = int(end - out);
  dst = out;
  return i;
}

int PcxRleReader::Next(uint8_t* dst, int n) {
  const int asked = n;
  while (n > 0) {
    if (runLeft_) {
      const int k = std::min(runLeft_, n);
      std::memset(dst, runValue_, size_t(k));
      dst += k;
      runLeft_ -= k;
      n -= k;
      continue;
    }
    size_t avail = 0;
    const uint8_t* w = reader_.Window(avail);
    if (avail == 0) return asked - n;
    if (!compressed_) {
      const size_t k = std::min(size_t(n), avail);
      std::memcpy(dst, w, k);
      dst += k;
      reader_.Advance(k);
      n -= int(k);
      continue;
    }
    size_t i = DecodeBlocks(w, avail, dst, n);
    // Byte by byte near the end of the window or of the request.
    while (i < avail && n > 0) {
      const uint8_t b = w[i];
      if (b < 0xC0) {
        *dst++ = b;
        ++i;
        --n;
        continue;
      }
      if (i + 1 == avail) break;  // the run's value lies in the next chunk
      runLeft_ = b & 0x3F;
      runValue_ = w[i + 1];
      i += 2;
      const int k = std::min(runLeft_, n);
      std::memset(dst, runValue_, size_t(k));
      dst += k;
      runLeft_ -= k;
      n -= k;
    }
    reader_.Advance(i);
    if (n > 0 && i + 1 == avail && w[i] >= 0xC0) {
      const int count = w[i] & 0x3F;
      reader_.Advance(1);
      const int value = reader_.Get();
      if (value < 0) return asked - n;
      runLeft_ = count;
      runValue_ = uint8_t(value);
    }
  }
  return asked;
}

bool PcxRleReader::Skip(int n) {
  uint8_t scratch[256 + kSlack];
  while (n > 0) {
    const int want = std::min(n, 256);
    if (Next(scratch, want) < want) return false;
    n -= want;
  }
  return true;
}

}  // namespace gfx
