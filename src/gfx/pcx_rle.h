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
  PcxRleReader(BufferedReader& reader, bool compressed) : reader_(reader), compressed_(compressed) {}
  // The next n decoded bytes into dst (dropped when dst is null); false when
  // the data ended first (what was decoded is in dst).
  bool Next(uint8_t* dst, int n);

 private:
  BufferedReader& reader_;
  bool compressed_;
  int runLeft_ = 0;
  uint8_t runValue_ = 0;
};

}  // namespace gfx
