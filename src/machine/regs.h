// CPU registers as a routine entered through a vector sees them.
#pragma once

#include <cstdint>

namespace machine {

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;

  uint8_t Al() const { return uint8_t(ax); }
  uint8_t Ah() const { return uint8_t(ax >> 8); }
  void SetAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void SetAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
};

}  // namespace machine
