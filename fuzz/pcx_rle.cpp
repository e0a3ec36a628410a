// The PCX run-length reader's vector code beside its plain code on any bytes
// (on a processor without the vector code both are the plain code): the
// first two bytes pick the request size, the rest is the data. Each request
// gives the same count and bytes both ways, and neither writes past it.
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/pcx_rle.h"
#include "gfx/reader.h"

namespace {

struct Decoding {
  Decoding(const uint8_t* data, size_t size, gfx::PcxSimd simd, int request)
      : source(data, size), reader(source), rle(reader, true, simd), out(size_t(request) + kGuard) {}
  static constexpr size_t kGuard = 64;
  gfx::MemorySource source;
  gfx::BufferedReader reader;
  gfx::PcxRleReader rle;
  std::vector<uint8_t> out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int request = 1 + (data[0] | data[1] << 8) % 20000;
  constexpr int kLevels = int(gfx::PcxSimd::kAvx2) + 1;
  std::unique_ptr<Decoding> d[kLevels];
  for (int k = 0; k < kLevels; ++k) d[k] = std::make_unique<Decoding>(data + 2, size - 2, gfx::PcxSimd(k), request);
  for (;;) {
    int got[kLevels];
    for (int k = 0; k < kLevels; ++k) {
      std::memset(d[k]->out.data(), 0xA5, d[k]->out.size());
      got[k] = d[k]->rle.Next(d[k]->out.data(), request);
      for (size_t b = size_t(request); b < d[k]->out.size(); ++b)
        if (d[k]->out[b] != 0xA5) __builtin_trap();
    }
    for (int k = 1; k < kLevels; ++k)
      if (got[k] != got[0] || std::memcmp(d[k]->out.data(), d[0]->out.data(), size_t(got[0])) != 0) __builtin_trap();
    if (got[0] < request) return 0;
  }
}
