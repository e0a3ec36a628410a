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
  if (minCodeSize < 1 || minCodeSize > 8) {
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
  next_ = clear_ + 2;
  prev_ = -1;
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

int LzwDecoder::Read(uint8_t* out, int n) {
  int produced = 0;
  if (pendingLen_) {
    const int k = std::min(pendingLen_, n);
    std::memcpy(out, pending_ + pendingPos_, size_t(k));
    pendingPos_ += k;
    pendingLen_ -= k;
    produced = k;
  }
  while (produced < n && !ended_) {
    const int code = NextCode();
    if (code < 0) {
      ended_ = true;
      break;
    }
    if (code == clear_) {
      Reset();
      continue;
    }
    if (code == clear_ + 1) {  // end of information
      ended_ = true;
      break;
    }
    if (prev_ < 0) {
      // The first code after a clear must be a single pixel.
      if (code > clear_) {
        ended_ = true;
        break;
      }
      out[produced++] = uint8_t(code);
      prev_ = code;
      if (next_ >= (1 << codeSize_) && codeSize_ < 12) ++codeSize_;
      continue;
    }
    if (code > next_) {
      ended_ = true;
      break;
    }
    if (next_ < kMaxCodes) {
      // The new string is the previous one plus the first pixel of this one;
      // for the code not yet in the table that pixel is the previous string's first.
      const uint8_t pixel = first_[code == next_ ? prev_ : code];
      const int lm1 = lengthMinus1_[prev_] + 1;
      if (lm1 % 8 == 0) {
        link_[next_] = uint16_t(prev_);
      } else {
        link_[next_] = link_[prev_];
        std::memcpy(chunk_[next_], chunk_[prev_], 8);
      }
      chunk_[next_][lm1 % 8] = pixel;
      first_[next_] = first_[prev_];
      lengthMinus1_[next_] = uint16_t(lm1);
      ++next_;
    } else if (code == next_) {
      ended_ = true;
      break;
    }
    const int lm1 = lengthMinus1_[code];
    // Chunks are written whole, up to 7 bytes past the string's end: straight
    // into out only where that stays inside it.
    const bool fits = lm1 + 8 <= n - produced;
    uint8_t* dst = fits ? out + produced : pending_;
    int offset = lm1 & ~7;
    int c = code;
    std::memcpy(dst + offset, chunk_[c], 8);
    while (offset > 0) {
      c = link_[c];
      offset -= 8;
      std::memcpy(dst + offset, chunk_[c], 8);
    }
    const int len = lm1 + 1;
    if (fits) {
      produced += len;
    } else {
      const int k = std::min(len, n - produced);
      std::memcpy(out + produced, pending_, size_t(k));
      pendingPos_ = k;
      pendingLen_ = len - k;
      produced += k;
    }
    prev_ = code;
    if (next_ >= (1 << codeSize_) && codeSize_ < 12) ++codeSize_;
  }
  return produced;
}

bool LzwDecoder::Skip(int n) {
  uint8_t scratch[4096];
  while (n > 0) {
    const int want = std::min(n, int(sizeof scratch));
    const int got = Read(scratch, want);
    n -= got;
    if (got < want) return false;
  }
  return true;
}

}  // namespace gfx
