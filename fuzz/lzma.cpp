// Any bytes as the data of a 7z folder of one LZMA or LZMA2 coder, decoded
// by the program's own decoder (read in pieces of changing sizes) and by
// liblzma: where both read the whole data, the same bytes; else the bytes
// both returned the same. The first byte picks the coder and the shape of
// the reads, then come the coder's properties (LZMA2: one byte, its
// dictionary up to 4 MB here, or not valid; LZMA: five, the dictionary also kept to 4 MB),
// three bytes of the data's size (up to 16 MB), then the packed stream.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/lzma_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool lzma2 = !(data[0] & 1);
  const unsigned shape = data[0] >> 1;
  const size_t propertiesSize = lzma2 ? 1 : 5;
  if (size < 1 + propertiesSize + 3) return 0;
  std::string properties(reinterpret_cast<const char*>(data + 1), propertiesSize);
  if (lzma2) {
    const auto b = static_cast<unsigned char>(properties[0]);
    if (b < 0xF0) properties[0] = char(b % 24);  // from 0xF0 on: not valid
  } else {
    properties[4] = char(static_cast<unsigned char>(properties[4]) & 0x3F);  // 4 MB at most
  }
  const uint8_t* p = data + 1 + propertiesSize;
  const uint64_t unpacked = uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16;
  const std::string_view packed(reinterpret_cast<const char*>(p + 3), size - (1 + propertiesSize + 3));
  const testing_support::Decoded own = testing_support::OwnLzmaDecode(lzma2, properties, packed, unpacked, shape);
  const testing_support::Decoded reference = testing_support::LiblzmaDecode(lzma2, properties, packed, unpacked);
  const std::string problem = testing_support::Disagreement(own, reference);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s, own %zu bytes (%s), liblzma %zu bytes (%s)\n", lzma2 ? "LZMA2" : "LZMA",
                 problem.c_str(), own.bytes.size(), own.ok ? "whole" : "failed", reference.bytes.size(),
                 reference.ok ? "whole" : "failed");
    std::abort();
  }
  // liblzma reads LZMA with lc + lp up to 4 only; the rest it reads, ours must.
  if (reference.ok && !own.ok) {
    std::fprintf(stderr, "liblzma reads it whole, own fails after %zu bytes\n", own.bytes.size());
    std::abort();
  }
  return 0;
}
