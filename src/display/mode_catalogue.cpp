/*
 * Answers questions about a fixed table of video modes by searching it for the mode number, and
 * picks a mode for a picture from a separate order of preference. That order holds numbers only;
 * the pick takes sizes and colours from the table through the same lookups that callers use. A
 * mode added to one list therefore has to be added to the other for the pick to find it.
 */
#include "display/mode_catalogue.h"

#include <array>

namespace display {
namespace {

// clang-format off
constexpr std::array<CatalogueMode, 20> kCatalogue = {{
    {9, 320, 200, 16, "   9      320 x 200     16   "},
    {11, 720, 348, 1, "  11      720 x 348     B/W  "},
    {12, 320, 200, 1, "  12      320 x 200     B/W  "},
    {13, 320, 200, 16, "  13      320 x 200     16   "},
    {14, 640, 200, 16, "  14      640 x 200     16   "},
    {15, 640, 350, 1, "  15      640 x 350     B/W  "},
    {16, 640, 350, 16, "  16      640 x 350     16   "},
    {17, 640, 480, 2, "  17      640 x 480     2    "},
    {18, 640, 480, 16, "  18      640 x 480     16   "},
    {19, 320, 200, 256, "  19      320 x 200     256  "},
    {20, 320, 200, 256, "  20      320 x 200     256  "},
    {21, 320, 400, 256, "  21      320 x 400     256  "},
    {22, 320, 240, 256, "  22      320 x 240     256  "},
    {23, 320, 480, 256, "  23      320 x 480     256  "},
    {24, 640, 400, 256, "  24      640 x 400     256  "},
    {25, 640, 480, 256, "  25      640 x 480     256  "},
    {26, 800, 600, 256, "  26      800 x 600     256  "},
    {27, 1024, 768, 256, "  27     1024 x 768     256  "},
    {28, 800, 600, 16, "  28      800 x 600     16   "},
    {29, 1024, 768, 16, "  29     1024 x 768     16   "},
}};
// clang-format on

// Monochrome, then 2 colours, then 16 colours by size, then 256 by size.
constexpr std::array<int16_t, 20> kPreference = {12, 11, 15, 17, 9,  13, 14, 16, 18, 28,
                                                 29, 19, 20, 22, 21, 23, 24, 25, 26, 27};

const CatalogueMode* Find(int16_t mode) {
  for (const auto& m : kCatalogue)
    if (m.mode == mode) return &m;
  return nullptr;
}

}  // namespace

std::span<const CatalogueMode> Catalogue() { return kCatalogue; }

int16_t ModeWidth(int16_t mode) {
  const auto* m = Find(mode);
  return m ? m->width : int16_t(-1);
}

int16_t ModeHeight(int16_t mode) {
  const auto* m = Find(mode);
  return m ? m->height : int16_t(-1);
}

int16_t ModeColors(int16_t mode) {
  const auto* m = Find(mode);
  return m ? m->colours : int16_t(-1);
}

// The view points into static text, so it stays valid after the call.
std::string_view MenuLine(int16_t mode) {
  const auto* m = Find(mode);
  return m ? m->menuLine : std::string_view();
}

int16_t AutoPickMode(gfx::Kit& kit, int16_t width, int16_t height, int16_t colours) {
  for (int16_t mode : kPreference) {
    // The hardware test comes first, so a mode that would fit but is missing is passed over and
    // the search goes on.
    if (kit.GfxTestMode(mode, 0) != 1) continue;
    if (mode == kLargestMode && kit.GfxVideoMemory() < kLargestModeMemoryKb) continue;
    // The order decides, not the closest fit: with all modes present, a 300 x 200 picture of 2
    // colours fails modes 12, 11 and 15 on colours and gets 17. One of 640 x 480 in 256 colours
    // gets 25, since 24 is only 400 high.
    if (width <= ModeWidth(mode) && height <= ModeHeight(mode) && colours <= ModeColors(mode)) return mode;
  }
  return 0;
}

}  // namespace display
