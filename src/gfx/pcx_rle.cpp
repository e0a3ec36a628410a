#include "gfx/pcx_rle.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gfx {
namespace {

constexpr size_t kBlock = 64;
// Input a block may look at: its 64 bytes, the value of a run byte at its
// end, and the over-read of the literal copies.
constexpr size_t kBlockReach = kBlock + 48;
// Room kept before the end of the output: the copies write up to 47 bytes
// past what they decode.
constexpr size_t kOutputMargin = 48;
static_assert(PcxRleReader::kEndOverwrite >= int(kOutputMargin) - 1);
constexpr uint64_t kEvenBits = 0x5555555555555555;

// Bit j set when byte j of the 8 at p is C0h or above.
inline uint64_t HighBytes8(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  const uint64_t hi = w & (w << 1) & 0x8080808080808080;
  // Gathers bit 7 of each byte into the top byte.
  return ((hi >> 7) * 0x0102040810204080) >> 56;
}

// Bit j set for each run byte j of the block of 64 at s, which starts on a
// token (bit 63 set: the run's value lies past the block).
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

// Copies 0 <= n <= 64 bytes: 48 always, longer stretches in 16-byte pieces
// (up to 47 more read and written). Nearly all stretches between runs are
// shorter than 48: no branch that the data decides.
inline void CopyLiterals(uint8_t* dst, const uint8_t* src, size_t n) {
  std::memcpy(dst, src, 48);
  if (n > 48) [[unlikely]]
    for (size_t k = 48; k < n; k += 16) std::memcpy(dst + k, src + k, 16);
}

// Writes the run of the run byte at *run: count copies of run[1], 16 bytes
// at least (up to 15 more written); the count. Whole 8-byte stores, so that
// no variable-length fill is needed.
inline size_t PutRun(uint8_t* out, const uint8_t* run) {
  const size_t count = run[0] & 0x3F;
  const uint64_t v = run[1] * uint64_t(0x0101010101010101);
  std::memcpy(out, &v, 8);
  std::memcpy(out + 8, &v, 8);
  if (count > 16) [[unlikely]]
    for (size_t k = 16; k < count; k += 8) std::memcpy(out + k, &v, 8);
  return count;
}

// The bits set in x, in plain arithmetic: the build targets x86-64 without
// a population count instruction, where std::popcount is a library call.
inline int BitCount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return int((x * 0x0101010101010101) >> 56);
}

// Blocks with this many runs followed by another run (two bytes on) go a
// stretch of consecutive runs at a time; others a run at a time.
constexpr int kDenseRuns = 16;

// The most a block can give: 32 runs of 63.
constexpr size_t kMaxBlockOutput = kBlock / 2 * 63;

}  // namespace

size_t PcxRleReader::DecodeFast(const uint8_t* w, size_t avail, uint8_t*& dst, uint8_t* end) {
  static_assert(std::endian::native == std::endian::little, "the block scan loads little-endian words");
  size_t i = 0;
  uint8_t* out = dst;
  // Blocks whose output surely fits: no run checked.
  while (avail - i >= kBlockReach && size_t(end - out) >= kMaxBlockOutput + kOutputMargin) {
    const uint8_t* s = w + i;
    const uint8_t* from = s;  // the first byte not yet decoded
    const uint64_t mask = RunBytes(s);
    if (BitCount(mask & (mask >> 2)) < kDenseRuns) {
      for (uint64_t runs = mask; runs; runs &= runs - 1) {
        const uint8_t* run = s + std::countr_zero(runs);
        CopyLiterals(out, from, size_t(run - from));
        out += run - from;
        out += PutRun(out, run);
        from = run + 2;
      }
    } else {
      for (uint64_t runs = mask; runs;) {
        const unsigned j = unsigned(std::countr_zero(runs));
        const uint8_t* run = s + j;
        CopyLiterals(out, from, size_t(run - from));
        out += run - from;
        // This run and those that follow it with no literal between: run
        // bytes two apart.
        const unsigned k = unsigned(std::countr_zero(~(runs >> j) & kEvenBits)) / 2;
        for (unsigned r = 0; r < k; ++r) out += PutRun(out, run + 2 * r);
        from = run + 2 * k;
        const unsigned done = j + 2 * k;  // 65 when the last run's value lies past the block
        runs = done >= 64 ? 0 : runs >> done << done;
      }
    }
    if (from < s + kBlock) {
      CopyLiterals(out, from, size_t(s + kBlock - from));
      out += s + kBlock - from;
      from = s + kBlock;
    }
    i += size_t(from - s);  // 65 when the last run's value lies past the block
  }
  // Near the end of the request: each run checked against the room left.
  while (avail - i >= kBlockReach) {
    const uint8_t* s = w + i;
    const uint8_t* from = s;
    for (uint64_t runs = RunBytes(s); runs; runs &= runs - 1) {
      const uint8_t* run = s + std::countr_zero(runs);
      if (size_t(end - out) < size_t(run - from) + (run[0] & 0x3F) + kOutputMargin) {
        dst = out;
        return i + size_t(from - s);
      }
      CopyLiterals(out, from, size_t(run - from));
      out += run - from;
      out += PutRun(out, run);
      from = run + 2;
    }
    if (from < s + kBlock) {
      if (size_t(end - out) < size_t(s + kBlock - from) + kOutputMargin) {
        dst = out;
        return i + size_t(from - s);
      }
      CopyLiterals(out, from, size_t(s + kBlock - from));
      out += s + kBlock - from;
      from = s + kBlock;
    }
    i += size_t(from - s);
  }
  dst = out;
  return i;
}

int PcxRleReader::Next(uint8_t* dst, int n) {
  const int asked = n;
  uint8_t* const end = dst + n;
  while (dst < end) {
    if (runLeft_) {
      const int k = std::min(runLeft_, int(end - dst));
      std::memset(dst, runValue_, size_t(k));
      dst += k;
      runLeft_ -= k;
      continue;
    }
    size_t avail = 0;
    const uint8_t* w = reader_.Window(avail);
    if (avail == 0) break;
    if (!compressed_) {
      const size_t k = std::min(size_t(end - dst), avail);
      std::memcpy(dst, w, k);
      dst += k;
      reader_.Advance(k);
      continue;
    }
    size_t i = DecodeFast(w, avail, dst, end);
    // Byte by byte near the end of the window or of the request.
    while (i < avail && dst < end) {
      const uint8_t b = w[i];
      if (b < 0xC0) {
        *dst++ = b;
        ++i;
        continue;
      }
      if (i + 1 == avail) break;  // the run's value lies in the next chunk
      runLeft_ = b & 0x3F;
      runValue_ = w[i + 1];
      i += 2;
      const int k = std::min(runLeft_, int(end - dst));
      std::memset(dst, runValue_, size_t(k));
      dst += k;
      runLeft_ -= k;
    }
    reader_.Advance(i);
    if (dst < end && i + 1 == avail && w[i] >= 0xC0) {
      const int count = w[i] & 0x3F;
      reader_.Advance(1);
      const int value = reader_.Get();
      if (value < 0) break;
      runLeft_ = count;
      runValue_ = uint8_t(value);
    }
  }
  return asked - int(end - dst);
}

bool PcxRleReader::Skip(int n) {
  uint8_t scratch[256];
  while (n > 0) {
    const int want = std::min(n, 256);
    if (Next(scratch, want) < want) return false;
    n -= want;
  }
  return true;
}

}  // namespace gfx
