#include "volumes/lzma_decoder.h"

#include <algorithm>
#include <cstring>

namespace volumes {
namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr unsigned kBitModelTotal = 1u << 11;
constexpr unsigned kMoveBits = 5;
constexpr uint16_t kProbInit = kBitModelTotal / 2;

// A symbol reads at most one byte for each bit it decodes (the range is
// brought back over 2^24 before each bit, as liblzma does, so that the data's
// last bit reads nothing after it), 48 bits at most (a match: its
// flag, kind, length, slot, 26 direct and 4 aligned bits). Symbols start
// only with this many bytes left before the end of the input read so far,
// or before the end of the stream with the padding behind it to read into.
constexpr size_t kMargin = 64;
constexpr size_t kPadding = 64;
// The input is read in blocks of this size (an LZMA2 chunk, its header
// included, fits whole).
constexpr size_t kInputSize = 128 * 1024;

// The probabilities, one array: where each kind begins.
constexpr unsigned kStates = 12;
constexpr unsigned kPosStatesMax = 16;
constexpr unsigned kIsMatch = 0;
constexpr unsigned kIsRep = kIsMatch + kStates * kPosStatesMax;
constexpr unsigned kIsRepG0 = kIsRep + kStates;
constexpr unsigned kIsRepG1 = kIsRepG0 + kStates;
constexpr unsigned kIsRepG2 = kIsRepG1 + kStates;
constexpr unsigned kIsRep0Long = kIsRepG2 + kStates;
constexpr unsigned kPosSlot = kIsRep0Long + kStates * kPosStatesMax;
constexpr unsigned kSpecPos = kPosSlot + 4 * 64;
constexpr unsigned kAlign = kSpecPos + 115;
// A length coder: choice, choice 2, low and mid trees of each position
// state, the high tree.
constexpr unsigned kLenChoice2 = 1, kLenLow = 2, kLenMid = kLenLow + kPosStatesMax * 8,
                   kLenHigh = kLenMid + kPosStatesMax * 8, kLenSize = kLenHigh + 256;
constexpr unsigned kLenCoder = kAlign + 16;
constexpr unsigned kRepLenCoder = kLenCoder + kLenSize;
constexpr unsigned kLiteral = kRepLenCoder + kLenSize;
constexpr unsigned kLiteralSize = 0x300;

constexpr uint64_t RoundUp16(uint64_t n) { return (n + 15) & ~uint64_t(15); }

uint64_t ProbsCount(unsigned lcPlusLp) { return kLiteral + (uint64_t(kLiteralSize) << lcPlusLp); }

struct Properties {
  uint64_t dictionary = 0;
  unsigned lc = 0, lp = 0, pb = 0;
};

bool ParseProperties(bool lzma2, std::string_view p, Properties& out) {
  if (lzma2) {
    if (p.size() != 1) return false;
    const unsigned b = static_cast<unsigned char>(p[0]);
    if (b > 40) return false;
    out.dictionary = b == 40 ? UINT32_MAX : uint64_t(2 | (b & 1)) << (b / 2 + 11);
    out.lc = out.lp = 0, out.pb = 0;
    return true;
  }
  if (p.size() != 5) return false;
  unsigned d = static_cast<unsigned char>(p[0]);
  if (d >= 9 * 5 * 5) return false;
  out.lc = d % 9, d /= 9;
  out.lp = d % 5, out.pb = d / 5;
  out.dictionary = 0;
  for (int i = 3; i >= 0; --i) out.dictionary = out.dictionary << 8 | static_cast<unsigned char>(p[size_t(1 + i)]);
  return true;
}

// The dictionary for `size` bytes: as the properties say (at least 4 KB,
// in whole 16 bytes as liblzma takes it), no more than the data needs. A
// multiple of 16, so that the position's low bits stay the data's when it
// wraps.
uint64_t Capacity(const Properties& p, uint64_t size) {
  return std::min(RoundUp16(std::max<uint64_t>(p.dictionary, 4096)), RoundUp16(std::max<uint64_t>(size, 1)));
}

// The range decoder in registers: the functions are inlined into the
// symbol loop, which keeps range, code and the input pointer in locals.
struct RangeDecoder {
  uint32_t range, code;
  const unsigned char* in;

  [[gnu::always_inline]] void Normalize() {
    if (range < kTop) {
      range <<= 8;
      code = code << 8 | *in++;
    }
  }
  // A bit that is usually one way: with branches.
  [[gnu::always_inline]] unsigned Bit(uint16_t& prob) {
    Normalize();
    const unsigned p = prob;
    const uint32_t bound = (range >> 11) * p;
    unsigned bit;
    if (code < bound) {
      range = bound;
      prob = uint16_t(p + ((kBitModelTotal - p) >> kMoveBits));
      bit = 0;
    } else {
      range -= bound;
      code -= bound;
      prob = uint16_t(p - (p >> kMoveBits));
      bit = 1;
    }
    return bit;
  }
  // A bit of a tree (literals, slots, lengths), often near even odds:
  // without a branch on its value.
  [[gnu::always_inline]] unsigned TreeBit(uint16_t& prob) {
    Normalize();
    const uint32_t p = prob;
    const uint32_t bound = (range >> 11) * p;
    const uint32_t rest = range - bound, less = code - bound;
    const uint32_t up = p + ((kBitModelTotal - p) >> kMoveBits), down = p - (p >> kMoveBits);
#if defined(__x86_64__)
    // Conditional moves on the compare (a compiler makes a branch of them).
    uint32_t r = bound, c = code, np = up, bit = 0;
    asm("cmpl %[bound], %[c]\n\t"
        "cmovael %[rest], %[r]\n\t"
        "cmovael %[less], %[c]\n\t"
        "cmovael %[down], %[np]\n\t"
        "sbbl $-1, %[bit]"
        : [r] "+r"(r), [c] "+r"(c), [np] "+r"(np), [bit] "+r"(bit)
        : [bound] "r"(bound), [rest] "r"(rest), [less] "r"(less), [down] "r"(down)
        : "cc");
    range = r, code = c;
    prob = uint16_t(np);
#else
    const uint32_t mask = 0u - uint32_t(code >= bound);
    range = (rest & mask) | (bound & ~mask);
    code = (less & mask) | (code & ~mask);
    prob = uint16_t((down & mask) | (up & ~mask));
    const uint32_t bit = mask & 1;
#endif
    return bit;
  }
  [[gnu::always_inline]] unsigned Tree(uint16_t* probs, unsigned bits) {
    unsigned m = 1;
    for (unsigned i = 0; i < bits; ++i) m = m << 1 | TreeBit(probs[m]);
    return m - (1u << bits);
  }
  [[gnu::always_inline]] unsigned ReverseTree(uint16_t* probs, unsigned bits) {
    unsigned m = 1, symbol = 0;
    for (unsigned i = 0; i < bits; ++i) {
      const unsigned bit = TreeBit(probs[m]);
      m = m << 1 | bit;
      symbol |= bit << i;
    }
    return symbol;
  }
  [[gnu::always_inline]] uint32_t Direct(unsigned bits) {
    uint32_t result = 0;
    for (; bits > 0; --bits) {
      Normalize();
      range >>= 1;
      code -= range;
      const uint32_t t = 0u - (code >> 31);
      code += range & t;
      result = (result << 1) + (t + 1);
    }
    return result;
  }
  // A match length, 2 to 273.
  [[gnu::always_inline]] unsigned Length(uint16_t* len, unsigned posState) {
    if (!Bit(len[0])) return 2 + Tree(len + kLenLow + posState * 8, 3);
    if (!Bit(len[kLenChoice2])) return 10 + Tree(len + kLenMid + posState * 8, 3);
    return 18 + Tree(len + kLenHigh, 8);
  }
};

}  // namespace

uint64_t LzmaDecoder::Memory(bool lzma2, std::string_view properties, uint64_t size) {
  Properties p;
  if (!ParseProperties(lzma2, properties, p)) return UINT64_MAX;
  const unsigned lcPlusLp = lzma2 ? 4 : p.lc + p.lp;
  return Capacity(p, size) + 1 + ProbsCount(lcPlusLp) * sizeof(uint16_t) + kInputSize + kPadding;
}

std::unique_ptr<LzmaDecoder> LzmaDecoder::Make(bool lzma2, std::string_view properties, uint64_t size,
                                               uint64_t memoryLimit, Source source) {
  Properties p;
  if (!ParseProperties(lzma2, properties, p) || Memory(lzma2, properties, size) > memoryLimit) return nullptr;
  std::unique_ptr<LzmaDecoder> d(new LzmaDecoder());
  d->lzma2_ = lzma2;
  d->left_ = size;
  d->source_ = std::move(source);
  d->capacity_ = size_t(Capacity(p, size));
  // Not cleared: a byte of the dictionary is read only once written.
  d->dicBuffer_.reset(new unsigned char[d->capacity_ + 1]);
  d->dic_ = d->dicBuffer_.get() + 1;
  d->dic_[-1] = 0;
  d->in_.assign(kInputSize + kPadding, 0);
  d->probs_.assign(size_t(ProbsCount(lzma2 ? 4 : p.lc + p.lp)), kProbInit);
  if (!lzma2) {
    d->SetProperties(p.lc, p.lp, p.pb);
    d->ResetState();
  }
  return d;
}

LzmaDecoder::~LzmaDecoder() = default;

void LzmaDecoder::SetProperties(unsigned lc, unsigned lp, unsigned pb) { lc_ = lc, lp_ = lp, pb_ = pb; }

void LzmaDecoder::ResetState() {
  std::fill(probs_.begin(), probs_.begin() + ptrdiff_t(ProbsCount(lc_ + lp_)), kProbInit);
  state_ = 0;
  reps_[0] = reps_[1] = reps_[2] = reps_[3] = 0;
  pendingLen_ = 0;
}

bool LzmaDecoder::Fill(size_t need) {
  if (inEnd_ - inPos_ >= need || inputEnded_) return true;
  if (inPos_ > 0) {
    std::memmove(in_.data(), in_.data() + inPos_, inEnd_ - inPos_);
    inEnd_ -= inPos_, chunkEnd_ -= std::min(chunkEnd_, inPos_), inPos_ = 0;
  }
  while (inEnd_ - inPos_ < need && inEnd_ < kInputSize) {
    const ssize_t n = source_(in_.data() + inEnd_, kInputSize - inEnd_);
    if (n < 0) return false;
    if (n == 0) {
      inputEnded_ = true;
      break;
    }
    inEnd_ += std::min(size_t(n), kInputSize - inEnd_);
  }
  return true;
}

bool LzmaDecoder::StartRangeCoder() {
  const unsigned char* p = in_.data() + inPos_;
  if (p[0] != 0) return false;
  range_ = UINT32_MAX;
  code_ = uint32_t(p[1]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8 | p[4];
  inPos_ += 5;
  return true;
}

// LZMA's coder starts with the stream; LZMA2's with each chunk.
bool LzmaDecoder::Start() {
  started_ = true;
  if (lzma2_) return true;
  return Fill(kInputSize) && inEnd_ - inPos_ >= 5 && StartRangeCoder();
}

// An LZMA chunk's symbols end with its packed bytes, the coder flushed:
// checked once data after it is wanted (as liblzma, which gives the data up
// to a chunk's end without looking further).
bool LzmaDecoder::EndChunk() {
  chunkToEnd_ = false;
  if (range_ < kTop) range_ <<= 8, code_ = code_ << 8 | in_[inPos_++];  // in the padding at worst
  return !chunkCut_ && inPos_ == chunkEnd_ && code_ == 0 && pendingLen_ == 0;
}

// The header of the next LZMA2 chunk, its packed bytes then whole in in_
// (or as many as there are, in a stream cut short).
bool LzmaDecoder::NextChunk() {
  if (streamEnded_ || !Fill(6) || inEnd_ == inPos_) return false;
  const unsigned char* h = in_.data() + inPos_;
  const size_t have = inEnd_ - inPos_;
  const unsigned control = h[0];
  if (control == 0x00) {
    streamEnded_ = true;  // before the data's size
    return false;
  }
  // A dictionary reset: the next LZMA chunk brings new properties.
  const bool dictionaryReset = control == 0x01 || control >= 0xE0;
  if (dictionaryReset) {
    needDictionaryReset_ = false, needProperties_ = true;
  } else if (needDictionaryReset_) {
    return false;
  }
  size_t header = 0, packed = 0;
  if (control == 0x01 || control == 0x02) {
    if (have < 3) return false;
    header = 3;
    packed = (size_t(h[1]) << 8 | h[2]) + 1;
    chunkLeft_ = packed;
    chunkStored_ = true;
  } else if (control >= 0x80) {
    header = control >= 0xC0 ? 6 : 5;
    if (have < header) return false;
    chunkLeft_ = (uint64_t(control & 0x1F) << 16 | uint64_t(h[1]) << 8 | h[2]) + 1;
    packed = (size_t(h[3]) << 8 | h[4]) + 1;
    if (control >= 0xC0) {
      unsigned b = h[5];
      if (b >= 9 * 5 * 5) return false;
      const unsigned lc = b % 9;
      b /= 9;
      const unsigned lp = b % 5, pb = b / 5;
      if (lc + lp > 4) return false;
      SetProperties(lc, lp, pb);
      needProperties_ = false;
    } else if (needProperties_) {
      return false;
    }
    if (control >= 0xA0) ResetState();
    if (packed < 5) return false;
    chunkStored_ = false;
  } else {
    return false;  // no such chunk
  }
  if (dictionaryReset) {
    pos_ = 0, full_ = 0;
    dic_[-1] = 0;
  }
  inPos_ += header;
  // A chunk cut short is read as far as it goes.
  if (!Fill(packed)) return false;
  chunkCut_ = inEnd_ - inPos_ < packed;
  chunkEnd_ = inPos_ + std::min(packed, inEnd_ - inPos_);
  return chunkStored_ || (chunkEnd_ - inPos_ >= 5 && StartRangeCoder());
}

// Symbols into the dictionary from pos_ up to limit (which does not pass
// its end), while the input stands at or before inStop. False on damage:
// a distance beyond the data, an end mark (the data has a known size), or
// input read past the end of the stream or chunk.
bool LzmaDecoder::DecodeSymbols(size_t limit, size_t inStop) {
  static constexpr unsigned char kLiteralNext[kStates] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
  unsigned char* const dic = dic_;
  const size_t capacity = capacity_;
  size_t pos = pos_;
  const size_t start = pos;
  uint16_t* const probs = probs_.data();
  const unsigned pbMask = (1u << pb_) - 1, lpMask = (1u << lp_) - 1, lc = lc_;
  unsigned state = state_;
  uint32_t rep0 = reps_[0], rep1 = reps_[1], rep2 = reps_[2], rep3 = reps_[3];
  RangeDecoder rc{range_, code_, in_.data() + inPos_};
  const unsigned char* const stop = in_.data() + inStop;
  bool ok = true;
  uint32_t len = pendingLen_;
  // Bytes of data the dictionary holds at a position.
  auto full = [&](size_t at) { return std::min(full_ + (at - start), capacity); };

  // Copies len bytes of the match at rep0, as many as fit before limit.
  auto copy = [&]() {
    const size_t n = std::min<size_t>(len, limit - pos);
    len -= uint32_t(n);
    size_t from = pos >= size_t(rep0) + 1 ? pos - rep0 - 1 : pos + capacity - rep0 - 1;
    unsigned char* to = dic + pos;
    pos += n;
    if (capacity - from >= n) {
      const unsigned char* src = dic + from;
      for (size_t i = 0; i < n; ++i) to[i] = src[i];
    } else {
      for (size_t i = 0; i < n; ++i) {
        to[i] = dic[from];
        if (++from == capacity) from = 0;
      }
    }
  };
  if (len > 0) copy();

  while (pos < limit && rc.in <= stop) {
    const unsigned posState = unsigned(pos) & pbMask;
    if (!rc.Bit(probs[kIsMatch + state * kPosStatesMax + posState])) {
      const unsigned prev = dic[ptrdiff_t(pos) - 1];
      uint16_t* lit = probs + kLiteral + kLiteralSize * (((unsigned(pos) & lpMask) << lc) + (prev >> (8 - lc)));
      unsigned symbol = 1;
      if (state < 7) {
        // Both children's probabilities are loaded before the bit is
        // known, so that the load is not on the path from bit to bit (the
        // last bit's children are in the array too, not used).
        unsigned p = lit[1];
        do {
          rc.Normalize();
          const uint32_t bound = (rc.range >> 11) * p;
          const unsigned p0 = lit[2 * symbol], p1 = lit[2 * symbol + 1];
          const uint32_t rest = rc.range - bound, less = rc.code - bound;
          const unsigned up = p + ((kBitModelTotal - p) >> kMoveBits), down = p - (p >> kMoveBits);
          uint16_t& prob = lit[symbol];
#if defined(__x86_64__)
          // Conditional moves on the compare, which compilers turn back into
          // a branch that the bits of a literal mispredict half the time.
          uint32_t range = bound, code = rc.code, np = up, next = p0, twice = symbol * 2;
          asm("cmpl %[bound], %[code]\n\t"
              "cmovael %[rest], %[range]\n\t"
              "cmovael %[less], %[code]\n\t"
              "cmovael %[down], %[np]\n\t"
              "cmovael %[p1], %[next]\n\t"
              "sbbl $-1, %[twice]"
              : [range] "+r"(range), [code] "+r"(code), [np] "+r"(np), [next] "+r"(next), [twice] "+r"(twice)
              : [bound] "r"(bound), [rest] "r"(rest), [less] "r"(less), [down] "r"(down), [p1] "r"(p1)
              : "cc");
          rc.range = range, rc.code = code;
          prob = uint16_t(np);
          symbol = twice;
          p = next;
#else
          const uint32_t mask = 0u - uint32_t(rc.code >= bound);
          rc.range = (rest & mask) | (bound & ~mask);
          rc.code = (less & mask) | (rc.code & ~mask);
          prob = uint16_t((down & mask) | (up & ~mask));
          symbol = symbol << 1 | (mask & 1);
          p = (p1 & mask) | (p0 & ~mask);
#endif
        } while (symbol < 0x100);
      } else {
        unsigned match = dic[pos > rep0 ? pos - rep0 - 1 : pos + capacity - rep0 - 1];
        unsigned offs = 0x100;
        do {
          match <<= 1;
          const unsigned bit = offs;
          offs &= match;
          const unsigned b = rc.TreeBit(lit[offs + bit + symbol]);
          symbol = symbol << 1 | b;
          offs ^= bit & (b - 1);
        } while (symbol < 0x100);
      }
      dic[pos++] = static_cast<unsigned char>(symbol);
      state = kLiteralNext[state];
      continue;
    }
    if (!rc.Bit(probs[kIsRep + state])) {
      len = rc.Length(probs + kLenCoder, posState);
      state = state < 7 ? 7 : 10;
      const unsigned lenState = std::min(len - 2, 3u);
      const unsigned slot = rc.Tree(probs + kPosSlot + lenState * 64, 6);
      uint32_t dist = slot;
      if (slot >= 4) {
        const unsigned direct = (slot >> 1) - 1;
        dist = (2 | (slot & 1)) << direct;
        if (slot < 14) {
          dist += rc.ReverseTree(probs + kSpecPos + dist - slot, direct);
        } else {
          dist += rc.Direct(direct - 4) << 4;
          dist += rc.ReverseTree(probs + kAlign, 4);
        }
      }
      // An end mark, or a match from before the data.
      if (dist == UINT32_MAX || dist >= full(pos)) {
        ok = false;
        break;
      }
      rep3 = rep2, rep2 = rep1, rep1 = rep0, rep0 = dist;
    } else {
      if (full(pos) == 0) {
        ok = false;
        break;
      }
      if (!rc.Bit(probs[kIsRepG0 + state])) {
        if (!rc.Bit(probs[kIsRep0Long + state * kPosStatesMax + posState])) {
          state = state < 7 ? 9 : 11;
          dic[pos] = dic[pos > rep0 ? pos - rep0 - 1 : pos + capacity - rep0 - 1];
          ++pos;
          continue;
        }
      } else {
        uint32_t dist;
        if (!rc.Bit(probs[kIsRepG1 + state])) {
          dist = rep1;
        } else {
          if (!rc.Bit(probs[kIsRepG2 + state])) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0, rep0 = dist;
      }
      len = rc.Length(probs + kRepLenCoder, posState);
      state = state < 7 ? 8 : 11;
    }
    copy();
  }
  full_ = full(pos);
  pos_ = pos;
  state_ = state;
  reps_[0] = rep0, reps_[1] = rep1, reps_[2] = rep2, reps_[3] = rep3;
  range_ = rc.range, code_ = rc.code;
  inPos_ = size_t(rc.in - in_.data());
  pendingLen_ = len;
  // Input read past what there is: the stream or chunk is cut or damaged.
  return ok && inPos_ <= (lzma2_ ? chunkEnd_ : inEnd_);
}

bool LzmaDecoder::Decode(unsigned char* out, size_t count) {
  while (count > 0) {
    if (lzma2_ && chunkLeft_ == 0 && ((chunkToEnd_ && !EndChunk()) || !NextChunk())) return false;
    if (pos_ == capacity_) {
      dic_[-1] = dic_[capacity_ - 1];
      pos_ = 0;
    }
    const size_t begin = pos_;
    size_t step = std::min(count, capacity_ - pos_);
    if (lzma2_) {
      step = size_t(std::min<uint64_t>(step, chunkLeft_));
      if (chunkStored_) {
        step = std::min(step, chunkEnd_ - inPos_);
        if (step == 0) return false;  // cut
        std::memcpy(dic_ + pos_, in_.data() + inPos_, step);
        inPos_ += step, pos_ += step;
        full_ = std::min(full_ + step, capacity_);
      } else if (!DecodeSymbols(pos_ + step, chunkEnd_) || pos_ != begin + step) {
        return false;
      }
      chunkLeft_ -= step;
      chunkToEnd_ = chunkLeft_ == 0 && !chunkStored_;
    } else {
      const size_t target = pos_ + step;
      while (pos_ < target) {
        if (!inputEnded_ && inEnd_ - inPos_ < kMargin && !Fill(kInputSize)) return false;
        const size_t stop = inputEnded_ ? inEnd_ : inEnd_ - kMargin;
        if (!DecodeSymbols(target, stop)) return false;
      }
    }
    if (out) {
      std::memcpy(out, dic_ + begin, step);
      out += step;
    }
    count -= step;
  }
  return true;
}

bool LzmaDecoder::Read(unsigned char* out, size_t count) {
  if (failed_ || count > left_) return false;
  if (!started_ && !Start()) {
    failed_ = true;
    return false;
  }
  if (!Decode(out, count)) {
    failed_ = true;
    return false;
  }
  left_ -= count;
  return true;
}

}  // namespace volumes
