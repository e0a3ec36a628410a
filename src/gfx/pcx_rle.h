// The PCX run-length code: a byte C0h..FFh repeats the next byte (its low six
// bits times); any other byte stands for itself. Runs may go on past the end
// of a scan line into the next one, so the run in progress is kept between
// calls. Encoding 0 means the bytes stand as they are.
#pragma once

#include <cstdint>

#include "gfx/reader.h"

namespace gfx {

class PcxRleReader {
 public:
  // Bytes past the n asked for that Next may write into dst (whole 16-byte
  // stores); callers size their buffers n + kSlack.
  static constexpr int kSlack = 32;

  PcxRleReader(BufferedReader& reader, bool compressed) : reader_(reader), compressed_(compressed) {}
  // The next n decoded bytes into dst, which has room for n + kSlack; the
  // count decoded, fewer than n only when the data ended.
  int Next(uint8_t* dst, int n);
  // Decodes and drops n bytes; false when the data ended first.
  bool Skip(int n);

 private:
  // Whole 64-byte blocks of w[0, avail) while their output fits in n; the
  // bytes consumed. Stops at a token boundary.
  size_t DecodeBlocks(const uint8_t* w, size_t avail, uint8_t*& dst, int& n);

  BufferedReader& reader_;
  bool compressed_;
  int runLeft_ = 0;
  uint8_t runValue_ = 0;
};

}  // namespace gfx
