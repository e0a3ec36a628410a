// The table of picture formats: each format's fixture is sniffed, named and
// decoded as that format and no other.
#include "display/picture_formats.h"

#include <gtest/gtest.h>

#include "display/picture_rig.h"

namespace display {
namespace {

struct Case {
  const char* what;
  std::string bytes;
  std::string listedName;  // as the file list holds it, blank-filled
  size_t format;           // index in the table
};

// Both listed names are tried with and without blank filling. PcxBytes turns 8 bits and 1 plane
// into 1 << 8 = 256 colours, and 1 bit and 4 planes into 1 << 4 = 16, so both PCX layouts must
// reach entry 1.
TEST(PictureFormats, EachFixtureIsSniffedNamedAndDecodedAsItsOwnFormat) {
  const Case cases[] = {
      {"GIF87a", display_test::GifBytes(16, 8, 16), "A.GIF       ", 0},
      {"gif in lower case", "gif" + display_test::GifBytes(16, 8, 16).substr(3), "B.GIF", 0},
      {"PCX of 256 colours", display_test::PcxBytes(16, 8, 8, 1), "PICTURE.PCX ", 1},
      {"PCX of 16 colours", display_test::PcxBytes(16, 8, 1, 4), "C.PCX", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PictureFormat& want = kPictureFormats[c.format];
    const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    // Addresses are compared, so the lookups must hand back the table's own entry and not a copy
    // of it.
    EXPECT_EQ(FormatOfBytes(bytes), &want);
    EXPECT_EQ(&FormatOfName(c.listedName), &want);
    gfx::MemorySource source(bytes);
    gfx::Surface surface;
    std::string error;
    ASSERT_TRUE(want.decode(source, surface, error)) << error;
    EXPECT_EQ(surface.width, 16);
    EXPECT_EQ(surface.height, 8);
    for (const PictureFormat& other : kPictureFormats)
      if (&other != &want) {
        EXPECT_FALSE(other.sniff(bytes));
      }
  }
}

TEST(PictureFormats, UnknownBytesHaveNoFormatAndOtherNamesShowAsTheLast) {
  // The explicit length 4 keeps the closing zero byte, which a plain C string would lose. "GI" is
  // one byte short of the letters GIF.
  for (const std::string& bytes : {std::string(), std::string("GI"), std::string("BM\x36\x00", 4)}) {
    const std::vector<uint8_t> head(bytes.begin(), bytes.end());
    EXPECT_EQ(FormatOfBytes(head), nullptr) << bytes.size();
  }
  EXPECT_EQ(&FormatOfName("A.BMP       "), &kPictureFormats.back());
  // The extension decides, even when the base name is that of another format.
  EXPECT_EQ(&FormatOfName("GIF.PCX"), &kPictureFormats[1]);
  EXPECT_EQ(&FormatOfName(""), &kPictureFormats.back());
}

TEST(PictureFormats, PatternsSearchAFolderForTheirExtension) {
  for (const PictureFormat& f : kPictureFormats) {
    ASSERT_EQ(f.pattern.substr(0, 3), "\\*.");
    // Dropping two characters leaves the dot in place, so the extension is compared with its dot.
    std::string upper(f.pattern.substr(2));
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(upper, f.extension);
  }
}

}  // namespace
}  // namespace display
