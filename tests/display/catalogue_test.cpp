/*
 * Checks three things the picture screens rely on: the table of graphics modes, the automatic
 * choice of a mode for a picture, and the decoding of a GIF header. The table is compared with the
 * lookups by mode number, so the two cannot drift apart. The choice runs on a fresh PC per case,
 * because it depends on the adapter and its memory as well as on the picture. The header cases put
 * bytes on an in-memory drive and also cover short, empty and missing files.
 */
#include <gtest/gtest.h>

#include "../gfx/support.h"
#include "display/gif_header.h"
#include "display/mode_catalogue.h"

namespace {

using gfxtest::TestPc;

TEST(ModeCatalogue, FactsAndMenuLines) {
  ASSERT_EQ(display::Catalogue().size(), 20u);
  // Starting from 0 and demanding a strict rise proves the modes positive, ascending and free of
  // duplicates.
  int16_t last = 0;
  for (const auto& m : display::Catalogue()) {
    SCOPED_TRACE(m.mode);
    EXPECT_GT(m.mode, last);
    last = m.mode;
    EXPECT_EQ(m.menuLine.size(), 29u);
    // The number sits in the first five characters; stoi skips blanks before it.
    EXPECT_EQ(std::stoi(std::string(m.menuLine.substr(0, 5))), m.mode);
    EXPECT_EQ(display::ModeWidth(m.mode), m.width);
    EXPECT_EQ(display::MenuLine(m.mode), m.menuLine);
  }
  EXPECT_EQ(display::kAutoMenuLine.size(), 29u);
  EXPECT_EQ(display::ModeColors(11), 1);
  EXPECT_EQ(display::ModeColors(17), 2);
  EXPECT_EQ(display::ModeWidth(27), 1024);
  EXPECT_EQ(display::ModeHeight(21), 400);
  for (int16_t bad : std::initializer_list<int16_t>{0, 3, 10, 30, 99, -1}) {
    EXPECT_EQ(display::ModeWidth(bad), -1);
    EXPECT_EQ(display::ModeHeight(bad), -1);
    EXPECT_EQ(display::ModeColors(bad), -1);
    EXPECT_TRUE(display::MenuLine(bad).empty());
  }
}

// The answer 0 means that no mode fits: on the svga with 1024 K, 1024 x 768 in 256 colours gets
// mode 27, and one column more gets 0.
TEST(ModeCatalogue, AutoPickFollowsTheOrderOfPreference) {
  struct Case {
    const char* adapter;
    int memory;
    int16_t w, h, colours, mode;
  };
  // clang-format off
  const Case cases[] = {
      {"vga", 1024, 640, 480, 2, 17},      {"vga", 1024, 320, 200, 256, 19},
      {"mcga", 1024, 320, 200, 256, 19},   {"svga", 1024, 640, 480, 256, 25},
      {"svga", 1024, 320, 400, 16, 18},    {"svga", 1024, 320, 240, 256, 22},
      {"svga", 1024, 320, 401, 256, 23},   {"svga", 1024, 1024, 768, 256, 27},
      {"svga", 1024, 1025, 768, 256, 0},   {"svga", 1024, 800, 600, 16, 28},
      {"svga", 512, 1024, 768, 256, 0},    // mode 27 skipped: its page does not fit
      {"svga", 512, 1000, 700, 16, 29},    {"ega", 1024, 320, 200, 256, 0},
      {"ega", 1024, 320, 200, 16, 13},     {"tandy", 1024, 320, 200, 16, 9},
      {"cga", 1024, 320, 200, 4, 0},       {"hercules", 1024, 720, 348, 2, 0},
      {"vga", 1024, 640, 480, 16, 18},     {"vga", 1024, 0, 0, 2, 17},
      {"vga", 1024, -1, -1, 2, 17},        // signed comparisons
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.memory) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h) + "x" + std::to_string(c.colours));
    TestPc t(c.adapter, c.memory);
    gfx::Kit kit(*t.pc);
    kit.GfxSvgaInit(0);
    EXPECT_EQ(display::AutoPickMode(kit, c.w, c.h, c.colours), c.mode);
  }
}

TEST(GifHeader, FieldsFromTheFirstElevenBytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    // Wider than 16 bits signed, since a header can say 65535.
    int32_t w, h;
    int16_t colours, bits, global, sort;
    const char* sig;
    const char* version;
    bool ok;
  };
  // Sizes are low byte first: 0x40, 0x01 is 320. In flag byte 0xF7 the low three bits, 7, give 2^8
  // = 256 colours, bits 4 to 6, also 7, give (7 + 1) * 3 = 24 colour bits, and bit 7 is the global
  // table flag; bit 3 is the sort flag. Missing bytes read as zero, or as blanks in the text
  // fields.
  const Case cases[] = {
      {{'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xC8, 0x00, 0xF7, 0, 0}, 320, 200, 256, 24, 1, 0, "GIF", "89a", true},
      {{'G', 'I', 'F', '8', '7', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80}, 65535, 65535, 2, 3, 1, 0, "GIF", "87a", true},
      {{'X', 'Y', 'Z', '1', '2', '3', 1, 0, 2, 0, 0x08}, 1, 2, 2, 3, 0, 1, "XYZ", "123", true},
      {{'G', 'I', 'F', '8'}, 0, 0, 2, 3, 0, 0, "GIF", "8  ", false},
      {{}, 0, 0, 2, 3, 0, 0, "   ", "   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sig) + c.version);
    TestPc t;
    t.files.files["C:\\A.GIF"] = c.bytes;
    display::GifHeader h;
    // The blanks after the name must not keep the file from being found.
    EXPECT_EQ(display::ReadGifHeader(*t.pc, "C:\\A.GIF    ", h), c.ok);
    EXPECT_EQ(h.width, c.w);
    EXPECT_EQ(h.height, c.h);
    EXPECT_EQ(h.colours, c.colours);
    EXPECT_EQ(h.colourBits, c.bits);
    EXPECT_EQ(h.globalTableFlag, c.global);
    EXPECT_EQ(h.sortFlag, c.sort);
    EXPECT_EQ(h.signature, c.sig);
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(t.files.openHandles, 0);
  }
  TestPc t;
  display::GifHeader h;
  EXPECT_FALSE(display::ReadGifHeader(*t.pc, "C:\\MISSING.GIF", h));
  EXPECT_EQ(h.width, 0);
  EXPECT_EQ(h.colours, 2);
  t.pc->files = nullptr;
  EXPECT_FALSE(display::ReadGifHeader(*t.pc, "C:\\A.GIF", h));
}

}  // namespace
