#include "gfx/pcx_rle.h"

#include <algorithm>
#include <cstring>

namespace gfx {

bool PcxRleReader::Next(uint8_t* dst, int n) {
  while (n > 0) {
    if (runLeft_) {
      const int k = std::min(runLeft_, n);
      if (dst) {
        std::memset(dst, runValue_, size_t(k));
        dst += k;
      }
      runLeft_ -= k;
      n -= k;
      continue;
    }
    size_t avail = 0;
    const uint8_t* w = reader_.Window(avail);
    if (avail == 0) return false;
    if (!compressed_) {
      const size_t k = std::min(size_t(n), avail);
      if (dst) {
        std::memcpy(dst, w, k);
        dst += k;
      }
      reader_.Advance(k);
      n -= int(k);
      continue;
    }
    size_t i = 0;
    while (i < avail && n > 0) {
      const uint8_t b = w[i];
      if (b < 0xC0) {
        if (dst) *dst++ = b;
        ++i;
        --n;
        continue;
      }
      if (i + 1 == avail) break;  // the run's value lies in the next chunk
      runLeft_ = b & 0x3F;
      runValue_ = w[i + 1];
      i += 2;
      const int k = std::min(runLeft_, n);
      if (dst) {
        std::memset(dst, runValue_, size_t(k));
        dst += k;
      }
      runLeft_ -= k;
      n -= k;
    }
    reader_.Advance(i);
    if (n > 0 && i + 1 == avail && w[i] >= 0xC0) {
      const int count = w[i] & 0x3F;
      reader_.Advance(1);
      const int value = reader_.Get();
      if (value < 0) return false;
      runLeft_ = count;
      runValue_ = uint8_t(value);
    }
  }
  return true;
}

}  // namespace gfx
