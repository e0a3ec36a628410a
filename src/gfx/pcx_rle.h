// The PCX run-length code: a byte C0h..FFh repeats the next byte (its low six
// bits times); any other byte stands for itself. Runs may go on past the end
// of a scan line into the next one, so the run in progress is kept between
// calls. Encoding 0 means the bytes stand as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/reader.h"

namespace gfx {

class PcxRleReader {
 public:
  // When the data ends inside a request, up to this many bytes just past the
  // count decoded may have been changed (never past the request).
  static constexpr int kEndOverwrite = 64;

  // vector: decode with the processor's vector instructions where it has
  // them (AVX-512 with byte permutes and compress); the plain code otherwise.
  PcxRleReader(BufferedReader& reader, bool compressed, bool vector = HasVectorCode())
      : reader_(reader), compressed_(compressed), vector_(vector && HasVectorCode()) {}
  // Whether this processor runs the vector code.
  static bool HasVectorCode();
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
  bool vector_;
  int runLeft_ = 0;
  uint8_t runValue_ = 0;
};

}  // namespace gfx
