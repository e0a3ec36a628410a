// The locale's character set, and the one table through which the code page
// reaches a terminal in it.
#include "frontend/terminal/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend {
namespace {

TEST(Charset, FromTheLocaleTheEnvironmentNames) {
  struct {
    std::vector<std::string> env;
    Charset want;
    // clang-format off
  } cases[] = {
      {{}, Charset::kAscii},
      {{"LANG=POSIX"}, Charset::kAscii},
      {{"LANG=C.UTF-8"}, Charset::kUtf8},
      {{"LC_ALL=C", "LANG=C.UTF-8"}, Charset::kAscii},       // LC_ALL first
      {{"LC_CTYPE=C.UTF-8", "LANG=C"}, Charset::kUtf8},       // then LC_CTYPE
      {{"LC_ALL=", "LANG=C.UTF-8"}, Charset::kUtf8},          // an empty one counts as unset
      // Locales that are not installed still say their character set.
      {{"LANG=xx_YY.ISO-8859-1"}, Charset::kLatin1},
      {{"LANG=xx_YY.utf8@euro"}, Charset::kUtf8},
      {{"LANG=xx_YY.KOI8-R"}, Charset::kAscii},
  };
  // clang-format on
  for (auto& c : cases) {
    std::vector<char*> env;
    for (auto& v : c.env) env.push_back(v.data());
    env.push_back(nullptr);
    EXPECT_EQ(LocaleCharset(env.data()), c.want) << (c.env.empty() ? "(none)" : c.env.back());
  }
}

// The Linux console's acsc maps the line-drawing letters to its own code
// page bytes; xterm's to the same letters.
const std::string kLinuxAcsc =
    "q\xc4x\xb3l\xda"
    "a\xb1"
    "0\xdb";
const std::string kXtermAcsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

TEST(Charset, AnAsciiTerminalGetsNoByteAbove7F) {
  for (const std::string& acsc : {kLinuxAcsc, kXtermAcsc, std::string()}) {
    const GlyphTable table(Charset::kAscii, acsc);
    for (int code = 0; code < 256; ++code) {
      const Glyph& g = table[uint8_t(code)];
      ASSERT_EQ(g.bytes.size(), 1u) << code;
      EXPECT_LE(uint8_t(g.bytes[0]), 0x7F) << code;
      EXPECT_GE(uint8_t(g.bytes[0]), 0x20) << code;  // no control byte either
    }
  }
}

TEST(Charset, BoxesThroughTheLineDrawingSetAndTheRestNearest) {
  const GlyphTable xterm(Charset::kAscii, kXtermAcsc);
  struct {
    uint8_t code;
    std::string bytes;
    bool lineDrawing;
    // clang-format off
  } cases[] = {
      {0xDA, "l", true},   {0xC4, "q", true},  {0xBF, "k", true}, {0xB3, "x", true},
      {0xC9, "l", true},   {0xCD, "q", true},  {0xBC, "j", true},  // double lines as single
      {0xB0, "a", true},   {0xDB, "#", false},  // xterm's acsc has no block (0)
      {0x82, "e", false},  {0x1B, "<", false}, {0x07, "*", false}, {0xFE, "#", false}, {'A', "A", false},
  };
  // clang-format on
  for (auto& c : cases) {
    EXPECT_EQ(xterm[c.code].bytes, c.bytes) << int(c.code);
    EXPECT_EQ(xterm[c.code].lineDrawing, c.lineDrawing) << int(c.code);
  }
  // Without a line-drawing set the boxes are ASCII too.
  EXPECT_EQ(GlyphTable(Charset::kAscii)[0xDA].bytes, "+");
  EXPECT_FALSE(GlyphTable(Charset::kAscii)[0xDA].lineDrawing);
  // Latin-1 keeps its letters and signs as one byte each; UTF-8 is Unicode.
  const GlyphTable latin1(Charset::kLatin1, kXtermAcsc);
  EXPECT_EQ(latin1[0x82].bytes, "\xe9");  // é
  EXPECT_EQ(latin1[0xAB].bytes, "\xbd");  // ½
  EXPECT_EQ(latin1[0xF8].bytes, "\xb0");  // °
  EXPECT_EQ(latin1[0xE0].bytes, "a");     // α: not Latin-1
  EXPECT_EQ(latin1[0xC4].bytes, "q");
  EXPECT_EQ(GlyphTable(Charset::kUtf8, kXtermAcsc)[0xC4].bytes, "\xe2\x94\x80");
}

}  // namespace
}  // namespace frontend
