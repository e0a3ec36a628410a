/*
 * Holds a constant table of video mode facts and hands out pointers into it. A row's position is
 * its mode number, so lookup is a plain index and the rows must stay in ascending order without
 * gaps. Page sizes follow from a row: mode 18 needs 640 * 480 * 4 / 8 = 153600 bytes.
 */
#include "gfx/modes.h"

#include <array>
#include <cstddef>

namespace gfx {
namespace {

using K = PaletteKind;

// Modes 20..27 are tweaked or chipset modes; the BIOS byte they leave is the
// one their set-up starts from.
constexpr std::array<ModeSpec, kModeCount> kModes = {{
    {0, 40, 25, 16, 0x00, K::kText, 0},
    {1, 40, 25, 16, 0x01, K::kText, 0},
    {2, 80, 25, 16, 0x02, K::kText, 0},
    {3, 80, 25, 16, 0x03, K::kText, 0},
    {4, 320, 200, 4, 0x04, K::kCga, 2},
    {5, 320, 200, 4, 0x05, K::kCgaGrey, 2},
    {6, 640, 200, 2, 0x06, K::kMono, 1},
    {7, 80, 25, 2, 0x07, K::kText, 0},
    {8, 160, 200, 16, 0x08, K::kTandy, 4},
    {9, 320, 200, 16, 0x09, K::kTandy, 4},
    {10, 640, 200, 4, 0x0A, K::kTandy, 2},
    {11, 720, 348, 2, 0x07, K::kMono, 1},  // Hercules graphics: the BIOS still says 7
    {12, 320, 200, 2, 0x07, K::kMono, 1},
    {13, 320, 200, 16, 0x0D, K::kEga, 4},
    {14, 640, 200, 16, 0x0E, K::kEga, 4},
    {15, 640, 350, 2, 0x0F, K::kMono, 2},
    {16, 640, 350, 16, 0x10, K::kEga, 4},
    {17, 640, 480, 2, 0x11, K::kDac, 1},
    {18, 640, 480, 16, 0x12, K::kDac, 4},
    {19, 320, 200, 256, 0x13, K::kDac, 8},
    {20, 320, 200, 256, 0x13, K::kDac, 8},
    {21, 320, 400, 256, 0x13, K::kDac, 8},
    {22, 320, 240, 256, 0x13, K::kDac, 8},
    {23, 320, 480, 256, 0x13, K::kDac, 8},
    {24, 640, 400, 256, 0x5C, K::kDac, 8},
    {25, 640, 480, 256, 0x5D, K::kDac, 8},
    {26, 800, 600, 256, 0x5E, K::kDac, 8},
    {27, 1024, 768, 256, 0x62, K::kDac, 8},
    {28, 800, 600, 16, 0x29, K::kDac, 4},
    {29, 1024, 768, 16, 0x37, K::kDac, 4},
}};

}  // namespace

const ModeSpec* FindMode(int16_t mode) {
  // Both bounds are tested before the cast, since a negative number turned into size_t would index
  // far past the table.
  if (mode < 0 || mode >= kModeCount) return nullptr;
  // The row is static and constant, so the pointer stays valid and callers must not free it.
  return &kModes[size_t(mode)];
}

}  // namespace gfx
