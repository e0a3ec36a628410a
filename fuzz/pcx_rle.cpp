// The PCX run-length reader's vector code beside its plain code on any bytes
// (on a processor without the vector code both are the plain code): the
// first two bytes pick the request size, the rest is the data. Each request
// gives the same count and bytes both ways, and neither writes past it.
#include <cstring>
#include <vector>

#include "gfx/pcx_rle.h"
#include "gfx/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int request = 1 + (data[0] | data[1] << 8) % 20000;
  constexpr size_t kGuard = 64;
  gfx::MemorySource plainSource(data + 2, size - 2), vectorSource(data + 2, size - 2);
  gfx::BufferedReader plainReader(plainSource), vectorReader(vectorSource);
  gfx::PcxRleReader plain(plainReader, true, false), vector(vectorReader, true, true);
  std::vector<uint8_t> a(size_t(request) + kGuard), b(size_t(request) + kGuard);
  for (;;) {
    std::memset(a.data(), 0xA5, a.size());
    std::memset(b.data(), 0xA5, b.size());
    const int got = plain.Next(a.data(), request);
    if (vector.Next(b.data(), request) != got || std::memcmp(a.data(), b.data(), size_t(got)) != 0) __builtin_trap();
    for (size_t k = size_t(request); k < b.size(); ++k)
      if (a[k] != 0xA5 || b[k] != 0xA5) __builtin_trap();
    if (got < request) return 0;
  }
}
