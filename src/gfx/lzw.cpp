#include "gfx/lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gfx {

static_assert(std::endian::native == std::endian::little, "the bit reader loads little-endian words");

bool LzwDecoder::Start(int minCodeSize, LzwInput& input) {
  input_ = &input;
  bits_ = 0;
  nbits_ = 0;
  inPos_ = inLen_ = 0;
  pendingPos_ = pendingLen_ = 0;
  if (minCodeSize < 1 || minCodeSize > kMaxMinCodeSize) {
    ended_ = true;
    return false;
  }
  minCodeSize_ = minCodeSize;
  clear_ = 1 << minCodeSize;
  for (int c = 0; c < clear_; ++c) {
    link_[c] = 0;
    std::memset(chunk_[c], 0, 8);
    chunk_[c][0] = first_[c] = uint8_t(c);
    lengthMinus1_[c] = 0;
  }
  ended_ = false;
  Reset();
  return true;
}

void LzwDecoder::Reset() {
  codeSize_ = minCodeSize_ + 1;
  next_ = clear_ + 1;
  prev_ = 0;
}

bool LzwDecoder::Refill() {
  while (nbits_ <= 56) {
    if (inPos_ == inLen_) {
      inPos_ = 0;
      inLen_ = input_->Fill(in_, sizeof in_);
      if (inLen_ == 0) break;
    }
    if (inLen_ - inPos_ >= 8) {
      uint64_t word;
      std::memcpy(&word, in_ + inPos_, 8);  // little-endian hosts
      const int take = (63 - nbits_) >> 3;
      bits_ |= word << nbits_;
      inPos_ += size_t(take);
      nbits_ += take * 8;
      bits_ &= (uint64_t(1) << nbits_) - 1;
      break;
    }
    bits_ |= uint64_t(in_[inPos_++]) << nbits_;
    nbits_ += 8;
  }
  return nbits_ >= codeSize_;
}

// One string, its chunks back to front from the last; inlined into both of
// Read's destinations so that the common one keeps its registers.
[[gnu::always_inline]] inline void LzwDecoder::WriteString(uint8_t* to, uint32_t code, uint32_t lengthMinus1) const {
  uint32_t offset = lengthMinus1 & ~7u;
  std::memcpy(to + offset, chunk_[code], 8);
  while (offset > 0) {
    code = link_[code];
    offset -= 8;
    std::memcpy(to + offset, chunk_[code], 8);
  }
}

// Read's loop, and Skip's: skipping, a string is only counted, not written,
// so that pixels nobody will see cost their codes and not their length (a
// string of one code can be 4095 pixels). A string that runs past the end is
// written into pending_ either way.
template <bool kWrite>
int LzwDecoder::Run(uint8_t* out, int n) {
  int produced = 0;
  if (pendingLen_) {
    const int k = std::min(pendingLen_, n);
    if constexpr (kWrite) std::memcpy(out, pending_ + pendingPos_, size_t(k));
    pendingPos_ += k;
    pendingLen_ -= k;
    produced = k;
  }
  if (ended_) return produced;
  // The scalar state in locals: stores of pixels could alias the members and
  // would otherwise send them through memory at every code.
  uint64_t bits = bits_;
  int nbits = nbits_;
  size_t inPos = inPos_, inLen = inLen_;
  // Codes and lengths unsigned: table indices then need no sign extension.
  int codeSize = codeSize_;
  uint32_t next = uint32_t(next_), prev = uint32_t(prev_);
  const uint32_t clear = uint32_t(clear_);
  // Codes grow by a bit when the table outgrows the mask, up to 12 bits.
  uint32_t mask = (1u << codeSize) - 1;
  // Positions as integers: skipping, out is null and never written.
  uintptr_t o = uintptr_t(out) + uintptr_t(produced);
  const uintptr_t end = uintptr_t(out) + uintptr_t(n);
  bool ended = false;
  while (o < end) {
    if (nbits < codeSize) {
      if (inLen - inPos >= 8) [[likely]] {
        // Tops up to 56..63 bits from one little-endian word.
        uint64_t word;
        std::memcpy(&word, in_ + inPos, 8);
        bits |= word << nbits;
        const int take = (63 - nbits) >> 3;
        inPos += size_t(take);
        nbits += take * 8;
        bits &= ~uint64_t(0) >> (64 - nbits);
      } else {
        bits_ = bits, nbits_ = nbits, inPos_ = inPos, codeSize_ = codeSize;
        const bool more = Refill();
        bits = bits_, nbits = nbits_, inPos = inPos_, inLen = inLen_;
        if (!more) {
          ended = true;
          break;
        }
      }
    }
    const uint32_t code = uint32_t(bits) & mask;
    bits >>= codeSize;
    nbits -= codeSize;
    if (code - clear <= 1) [[unlikely]] {
      if (code != clear) {  // end of information
        ended = true;
        break;
      }
      codeSize = minCodeSize_ + 1;
      mask = (1u << codeSize) - 1;
      next = clear + 1;
      prev = 0;
      continue;
    }
    // After a clear, next is clear + 1 and prev a literal: the first code
    // must then be a literal, and the entry it makes in the end code's slot
    // is never read.
    if (code >= next) [[unlikely]] {
      if (code > next || next == uint32_t(kMaxCodes)) {
        ended = true;
        break;
      }
    }
    if (next < uint32_t(kMaxCodes)) [[likely]] {
      // The new string is the previous one plus the first pixel of this one;
      // for the code not yet in the table that pixel is the previous string's first.
      const uint8_t pixel = first_[code == next ? prev : code];
      const uint32_t lm1 = lengthMinus1_[prev] + 1u;
      // A new chunk starts when the previous string's length is a multiple
      // of 8; its bytes past the pixel are then scratch.
      link_[next] = lm1 % 8 == 0 ? uint16_t(prev) : link_[prev];
      std::memcpy(chunk_[next], chunk_[prev], 8);
      chunk_[next][lm1 % 8] = pixel;
      first_[next] = first_[prev];
      lengthMinus1_[next] = uint16_t(lm1);
      if (++next > mask && codeSize < 12) {
        ++codeSize;
        mask = (1u << codeSize) - 1;
      }
    }
    prev = code;
    const uint32_t lm1 = lengthMinus1_[code];
    // Chunks are written whole, up to 7 bytes past the string's end:
    // straight into out only where that stays inside it, else into pending_,
    // whose part past the room left waits for the next call.
    if (o + lm1 + (kWrite ? 8 : 1) <= end) [[likely]] {
      if constexpr (kWrite) WriteString(reinterpret_cast<uint8_t*>(o), code, lm1);
      o += lm1 + 1;
    } else {
      WriteString(pending_, code, lm1);
      const int len = int(lm1) + 1;
      if constexpr (!kWrite) written_ += uint64_t(len);
      const int k = std::min(len, int(end - o));
      if constexpr (kWrite) std::memcpy(reinterpret_cast<uint8_t*>(o), pending_, size_t(k));
      pendingPos_ = k;
      pendingLen_ = len - k;
      o += k;
    }
  }
  bits_ = bits, nbits_ = nbits, inPos_ = inPos, inLen_ = inLen;
  codeSize_ = codeSize, next_ = int(next), prev_ = int(prev);
  if (ended) ended_ = true;
  if constexpr (kWrite) written_ += uint64_t(o - uintptr_t(out));
  return int(o - uintptr_t(out));
}

int LzwDecoder::Read(uint8_t* out, int n) { return Run<true>(out, n); }

bool LzwDecoder::Skip(int64_t n) {
  // In steps an int holds; a string that crosses a step is written once.
  constexpr int kStep = 1 << 30;
  while (n > 0) {
    const int want = int(std::min<int64_t>(n, kStep));
    if (Run<false>(nullptr, want) < want) return false;
    n -= want;
  }
  return true;
}

}  // namespace gfx
