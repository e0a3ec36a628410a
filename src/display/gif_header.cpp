#include "display/gif_header.h"

#include <algorithm>

namespace display {
namespace {

constexpr uint16_t kHeaderBytes = 11;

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
    std::string s(3, ' ');
    for (int i = 0; i < 3; ++i)
      if (from + i < got) s[size_t(i)] = char(bytes[from + i]);
    return s;
  };
  header.signature = text(0);
  header.version = text(3);
  header.width = bytes[6] | (bytes[7] << 8);
  header.height = bytes[8] | (bytes[9] << 8);
  const uint8_t packed = bytes[10];
  header.detail = packed;
  header.colours = int16_t(1 << ((packed & 7) + 1));
  header.colourBits = int16_t(((packed >> 4) & 7) * 3 + 3);
  header.globalTableFlag = (packed >> 7) & 1;
  header.sortFlag = (packed >> 3) & 1;
  return got == kHeaderBytes;
}

}  // namespace display
