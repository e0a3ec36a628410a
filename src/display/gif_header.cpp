#include "display/gif_header.h"

#include <algorithm>

namespace display {
namespace {

// The header's fields: "GIF", the version, the logical screen's width and
// height (little-endian words) and its packed byte.
constexpr uint16_t kHeaderBytes = 11;
constexpr int kTextLength = 3;
constexpr int kSignatureAt = 0;
constexpr int kVersionAt = 3;
constexpr int kWidthAt = 6;
constexpr int kHeightAt = 8;
constexpr int kPackedAt = 10;
// In the packed byte: the global table's size (bits 0-2), the sort flag
// (bit 3), the colour resolution (bits 4-6) and the global table flag (bit 7).
constexpr uint8_t kFieldMask = 7;
constexpr int kSortBit = 3;
constexpr int kResolutionShift = 4;
constexpr int kGlobalTableBit = 7;
constexpr int kBitsPerPrimary = 3;

int Word(const uint8_t* bytes, int at) { return bytes[at] | (bytes[at + 1] << 8); }

}  // namespace

bool ReadGifHeader(machine::Pc& pc, std::string_view name, GifHeader& header) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  uint8_t bytes[kHeaderBytes] = {};
  uint16_t got = 0;
  if (pc.files) {
    uint16_t handle = 0;
    if (pc.files->Open(name, handle) == 0) {
      while (got < kHeaderBytes) {
        uint16_t n = 0;
        const uint16_t want = uint16_t(kHeaderBytes - got);
        if (pc.files->Read(handle, bytes + got, want, n) != 0 || n == 0) break;
        got = uint16_t(got + std::min(n, want));
      }
      pc.files->Close(handle);
    }
  }
  header = {};
  auto text = [&](int from) {
    std::string s(kTextLength, ' ');
    for (int i = 0; i < kTextLength; ++i)
      if (from + i < got) s[size_t(i)] = char(bytes[from + i]);
    return s;
  };
  header.signature = text(kSignatureAt);
  header.version = text(kVersionAt);
  header.width = Word(bytes, kWidthAt);
  header.height = Word(bytes, kHeightAt);
  const uint8_t packed = bytes[kPackedAt];
  header.detail = packed;
  header.colours = int16_t(1 << ((packed & kFieldMask) + 1));
  header.colourBits = int16_t((((packed >> kResolutionShift) & kFieldMask) + 1) * kBitsPerPrimary);
  header.globalTableFlag = (packed >> kGlobalTableBit) & 1;
  header.sortFlag = (packed >> kSortBit) & 1;
  return got == kHeaderBytes;
}

}  // namespace display
