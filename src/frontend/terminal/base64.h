// Base64 (RFC 4648, with padding) for the pictures' data, here rather than
// GLib's so that kitty and iTerm2 pictures do not need GLib loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace frontend {

inline std::string Base64(const void* data, size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  out.resize((size + 2) / 3 * 4);
  char* o = out.data();
  size_t i = 0;
  for (; i + 3 <= size; i += 3, o += 4) {
    const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
    o[0] = kDigits[v >> 18], o[1] = kDigits[v >> 12 & 63], o[2] = kDigits[v >> 6 & 63], o[3] = kDigits[v & 63];
  }
  if (i < size) {
    const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < size ? uint32_t(p[i + 1]) << 8 : 0);
    o[0] = kDigits[v >> 18], o[1] = kDigits[v >> 12 & 63];
    o[2] = i + 1 < size ? kDigits[v >> 6 & 63] : '=';
    o[3] = '=';
  }
  return out;
}

}  // namespace frontend
