#include "gfx/pcx_rle.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define PCX_RLE_SIMD 1
#endif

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

// Bit j set for each run byte j of a block of 64 that starts on a token,
// given the bytes >= C0h as the bits of high (bit 63 set: the run's value
// lies past the block).
inline uint64_t RunBytesOfHigh(uint64_t high) {
  // In each stretch of bytes >= C0h the first is a run byte, the next its
  // value, and so on alternately: the run bytes are those an even distance
  // from the stretch's start. Adding the starts at even positions clears
  // exactly the stretches that begin there.
  const uint64_t starts = high & ~(high << 1);
  const uint64_t carried = high + (starts & kEvenBits);
  return (high & ~carried & kEvenBits) | (high & carried & ~kEvenBits);
}

// The same from the 64 bytes at s.
inline uint64_t RunBytes(const uint8_t* s) {
  uint64_t high = 0;
  for (size_t k = 0; k < kBlock / 8; ++k) high |= HighBytes8(s + 8 * k) << (8 * k);
  return RunBytesOfHigh(high);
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

// Decodes the block of 64 at s, whose run bytes are the bits of mask, into
// out, a run at a time: the bytes consumed (65 when the last run's value
// lies past the block). Writes up to kOutputMargin bytes past what it
// decodes.
inline size_t DecodeBlock(const uint8_t* s, uint64_t mask, uint8_t*& out) {
  const uint8_t* from = s;  // the first byte not yet decoded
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
  return size_t(from - s);  // 65 when the last run's value lies past the block
}

#ifdef PCX_RLE_SIMD
// Runs of more than two bytes end a stretch; the vector path writes up to
// 64 bytes for the stretch and 64 more for such a run.
constexpr size_t kVectorOutput = 128;
// Each store may leave up to 64 changed bytes past what is decoded.
static_assert(PcxRleReader::kEndOverwrite >= int(kBlock));
// Input a stretch may look at: 64 bytes, the next byte for runs of two, and
// the two bytes of a run just past it.
constexpr size_t kVectorReach = kBlock + 2;
// Blocks with this many longer runs go a run at a time: a stretch each
// would cost more.
constexpr int kLongRunsForBlock = 2;

// Each 8 bytes of a stretch are packed to the bytes kept by a byte shuffle
// whose indices a table gives for the 8 bits of the bytes kept.
struct PackTable {
  alignas(16) uint8_t low[256][8];   // indices of the bytes kept, in order
  alignas(16) uint8_t high[256][8];  // the same plus 8: the upper half of 16 bytes
};
constexpr PackTable MakePackTable() {
  PackTable t{};
  for (int k = 0; k < 256; ++k)
    for (int b = 0, n = 0; b < 8; ++b)
      if (k >> b & 1) {
        t.low[k][n] = uint8_t(b);
        t.high[k][n++] = uint8_t(b + 8);
      }
  return t;
}

// Bit j set when byte j of v is C0h or above.
[[gnu::target("avx2")]] inline uint32_t HighBytes32(__m256i v) {
  return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(char(0xC0))), v)));
}

// The top bits of the 64 bytes of a and b.
[[gnu::target("avx2")]] inline uint64_t Mask64(__m256i a, __m256i b) {
  return uint64_t(uint32_t(_mm256_movemask_epi8(a))) | uint64_t(uint32_t(_mm256_movemask_epi8(b))) << 32;
}

// Byte j set to FFh for bit j of m, 0 otherwise.
[[gnu::target("avx2")]] inline __m256i BytesOfBits(uint32_t m) {
  const __m256i spread =
      _mm256_shuffle_epi8(_mm256_set1_epi32(int(m)),
                          _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303));
  const __m256i bit = _mm256_set1_epi64x(int64_t(0x8040201008040201));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// 16 bytes at src packed to the bytes of keep's 16 bits into out: the
// bytes written.
[[gnu::target("avx2,popcnt")]] inline uint8_t* Pack16(__m128i src, uint32_t keep, uint8_t* out) {
  static constexpr PackTable kPack = MakePackTable();
  const uint32_t lo = keep & 0xFF, hi = keep >> 8 & 0xFF;
  const __m128i index = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.low[lo])),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.high[hi])));
  const __m128i packed = _mm_shuffle_epi8(src, index);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
  out += _mm_popcnt_u32(lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(packed, packed));
  return out + _mm_popcnt_u32(hi);
}

// Decodes stretches of up to 64 bytes holding runs of at most two bytes,
// each with four shuffles: a literal or a run's value stands once, the count
// byte of a run of two stands for its value once more, the count byte of
// any other run and the value of a run of none are dropped. A stretch ends
// before a longer run, which two broadcast stores write, and before a run
// byte in its last place, whose value lies past it.
[[gnu::target("avx2,bmi,bmi2,popcnt")]] size_t DecodeAvx2(const uint8_t* w, size_t avail, uint8_t*& dst, uint8_t* end) {
  size_t i = 0;
  uint8_t* out = dst;
  const __m256i low6 = _mm256_set1_epi8(0x3F);
  const __m256i two = _mm256_set1_epi8(2);
  while (avail - i >= kVectorReach && size_t(end - out) >= kVectorOutput) {
    const uint8_t* s = w + i;
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
    const uint64_t runs = RunBytesOfHigh(uint64_t(HighBytes32(v0)) | uint64_t(HighBytes32(v1)) << 32);
    const __m256i c0 = _mm256_and_si256(v0, low6), c1 = _mm256_and_si256(v1, low6);
    const uint64_t longRuns = runs & Mask64(_mm256_cmpgt_epi8(c0, two), _mm256_cmpgt_epi8(c1, two));
    const uint64_t twos = runs & Mask64(_mm256_cmpeq_epi8(c0, two), _mm256_cmpeq_epi8(c1, two));
    if (_mm_popcnt_u64(longRuns) >= kLongRunsForBlock && avail - i >= kBlockReach) {
      // What the block gives: its literals and the counts of its runs.
      const uint64_t literals = ~runs & ~(runs << 1);
      const __m256i counts =
          _mm256_add_epi64(_mm256_sad_epu8(_mm256_and_si256(c0, BytesOfBits(uint32_t(runs))), _mm256_setzero_si256()),
                           _mm256_sad_epu8(_mm256_and_si256(c1, BytesOfBits(uint32_t(runs >> 32))),
                                           _mm256_setzero_si256()));
      alignas(32) uint64_t lanes[4];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counts);
      size_t output = size_t(_mm_popcnt_u64(literals));
      for (uint64_t lane : lanes) output += lane;
      if (size_t(end - out) >= output + kOutputMargin) {
        i += DecodeBlock(s, runs, out);
        continue;
      }
    }
    const __m256i zero = _mm256_setzero_si256();
    const uint64_t empty = runs & Mask64(_mm256_cmpeq_epi8(c0, zero), _mm256_cmpeq_epi8(c1, zero));
    // The stretch: up to the first longer run, and short of a run byte in place 63.
    const unsigned stretch = std::min(unsigned(_tzcnt_u64(longRuns)), 64u - unsigned(runs >> 63));
    const uint64_t keep = _bzhi_u64((~runs & ~(empty << 1)) | twos, stretch);
    // The count byte of a run of two stands for the value after it.
    const __m256i src0 = _mm256_blendv_epi8(v0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1)),
                                            BytesOfBits(uint32_t(twos)));
    const __m256i src1 = _mm256_blendv_epi8(v1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 33)),
                                            BytesOfBits(uint32_t(twos >> 32)));
    out = Pack16(_mm256_castsi256_si128(src0), uint32_t(keep), out);
    out = Pack16(_mm256_extracti128_si256(src0, 1), uint32_t(keep >> 16), out);
    out = Pack16(_mm256_castsi256_si128(src1), uint32_t(keep >> 32), out);
    out = Pack16(_mm256_extracti128_si256(src1, 1), uint32_t(keep >> 48), out);
    // A longer run where the stretch ends: written whether or not, counted only when there.
    const uint8_t* run = s + stretch;
    const unsigned isLong = unsigned(longRuns >> (stretch & 63) & 1);  // none when stretch is 64
    const __m256i value = _mm256_set1_epi8(char(run[1]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), value);
    out += (run[0] & 0x3F) & -isLong;
    i += stretch + 2 * isLong;
  }
  dst = out;
  return i;
}
#endif

}  // namespace

#ifdef PCX_RLE_SIMD
namespace {

// AVX2, BMI1, BMI2 and POPCNT, with the AVX state saved by the system. Asked
// of the processor here, the first time a picture needs it, rather than
// through __builtin_cpu_supports, whose table libgcc fills at every start of
// the program (a score of cpuid instructions, each a trap under a hypervisor).
bool HasAvx2Set() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  if (!(c & bit_POPCNT) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  uint32_t xcr0 = 0, high = 0;
  asm("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  if ((xcr0 & 6) != 6) return false;  // the SSE and AVX registers
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) && (b & bit_BMI) && (b & bit_BMI2);
}

}  // namespace
#endif

PcxSimd BestPcxSimd() {
#ifdef PCX_RLE_SIMD
  static const PcxSimd kBest = HasAvx2Set() ? PcxSimd::kAvx2 : PcxSimd::kPlain;
  return kBest;
#else
  return PcxSimd::kPlain;
#endif
}

size_t PcxRleReader::DecodeFast(const uint8_t* w, size_t avail, uint8_t*& dst, uint8_t* end) {
  static_assert(std::endian::native == std::endian::little, "the block scan loads little-endian words");
  size_t i = 0;
  uint8_t* out = dst;
  // Blocks whose output surely fits: no run checked.
  while (avail - i >= kBlockReach && size_t(end - out) >= kMaxBlockOutput + kOutputMargin) {
    const uint8_t* s = w + i;
    i += DecodeBlock(s, RunBytes(s), out);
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
    size_t i = 0;
#ifdef PCX_RLE_SIMD
    if (simd_ == PcxSimd::kAvx2) i = DecodeAvx2(w, avail, dst, end);
#endif
    i += DecodeFast(w + i, avail - i, dst, end);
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
