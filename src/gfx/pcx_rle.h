// The PCX run-length code: a byte C0h..FFh repeats the next byte (its low six
// bits times); any other byte stands for itself. Runs may go on past the end
// of a scan line into the next one, so the run in progress is kept between
// calls. Encoding 0 means the bytes stand as they are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gfx/reader.h"

namespace gfx {

// The instruction sets the PCX code has vector routines for, lowest first:
// AVX2 with BMI1, BMI2 and POPCNT.
enum class PcxSimd { kPlain, kAvx2 };
// The best of them that this processor runs.
PcxSimd BestPcxSimd();

class PcxRleReader {
 public:
  // When the data ends inside a request, up to this many bytes just past the
  // count decoded may have been changed (never past the request).
  static constexpr int kEndOverwrite = 64;

  // Decodes with the vector routines of simd, or of the best level below it
  // that this processor runs.
  PcxRleReader(BufferedReader& reader, bool compressed, PcxSimd simd = BestPcxSimd())
      : reader_(reader), compressed_(compressed), simd_(std::min(simd, BestPcxSimd())) {}
  // The next n decoded bytes into dst[0, n); nothing past them is written, so
  // dst may be the page itself. The count decoded, fewer than n only when the
  // data ended (see kEndOverwrite).
  int Next(uint8_t* dst, int n);
  // Decodes and drops n bytes; false when the data ended first.
  bool Skip(int n);

 private:
  // Decodes whole tokens of w[0, avail) into out while far from both ends;
  // the bytes consumed. Stops at a token boundary.
  size_t DecodeFast(const uint8_t* w, size_t avail, uint8_t*& out, uint8_t* end);

  BufferedReader& reader_;
  bool compressed_;
  PcxSimd simd_;
  int runLeft_ = 0;
  uint8_t runValue_ = 0;
};

}  // namespace gfx
