// Reads cells of the simulated text screen in tests.
#pragma once

#include <cstdint>
#include <string>

#include "machine/pc.h"

namespace testing_support {

// Segment of display page 0 of the current text mode.
inline uint16_t TextSegment(const machine::Pc& pc) { return pc.video.TextSegment(); }

inline int Columns(const machine::Pc& pc) { return pc.video.GetCurrentMode().columns; }

inline uint8_t CharAt(const machine::Pc& pc, int row, int col) {
  return pc.memory.Read8(TextSegment(pc), uint16_t((row - 1) * 2 * Columns(pc) + (col - 1) * 2));
}

inline uint8_t AttrAt(const machine::Pc& pc, int row, int col) {
  return pc.memory.Read8(TextSegment(pc), uint16_t((row - 1) * 2 * Columns(pc) + (col - 1) * 2 + 1));
}

// len characters from (row, col) on page 0, as raw code page 437 bytes.
inline std::string TextAt(const machine::Pc& pc, int row, int col, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) {
    int c = col + i, r = row;
    while (c > Columns(pc)) c -= Columns(pc), ++r;
    s += char(CharAt(pc, r, c));
  }
  return s;
}

// True when len cells from (row, col) all have the attribute.
inline bool AttrRun(const machine::Pc& pc, int row, int col, int len, uint8_t attr) {
  for (int i = 0; i < len; ++i)
    if (AttrAt(pc, row, col + i) != attr) return false;
  return true;
}

}  // namespace testing_support
