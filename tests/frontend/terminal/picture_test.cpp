#include "frontend/terminal/picture.h"

#include <gtest/gtest.h>

#include <array>

#include <glib.h>
#include <zlib.h>

#include "frontend/terminal/terminal_host.h"
#include "screen_model.h"

namespace frontend {
namespace {

TEST(Picture, ProtocolChoice) {
  struct {
    std::string option;
    TerminalOffers offers;
    PictureProtocol want;
  } cases[] = {
      {"auto", {true, true, true}, PictureProtocol::kKitty},
      {"auto", {false, true, true}, PictureProtocol::kSixel},
      {"auto", {false, false, true}, PictureProtocol::kIterm},
      {"auto", {}, PictureProtocol::kSymbols},
      {"symbols", {true, true, true}, PictureProtocol::kSymbols},
      {"sixel", {}, PictureProtocol::kSixel},
      {"kitty", {}, PictureProtocol::kKitty},
      {"iterm", {}, PictureProtocol::kIterm},
  };
  for (auto& c : cases)
    EXPECT_EQ(ChooseProtocol(c.option, c.offers), c.want)
        << c.option << " kitty " << c.offers.kitty << " sixel " << c.offers.sixel << " iterm " << c.offers.iterm;
}

TEST(Picture, FourByThreeAsLargeAsFits) {
  struct {
    int columns, rows, cellWidth, cellHeight;
    bool keepLastRow;
    PictureArea want;
  } cases[] = {
      // Character art with cells twice as high as wide: height decides.
      {100, 30, 8, 16, false, {10, 0, 80, 30}},
      // A tall terminal: width decides, the picture centred vertically.
      {80, 60, 8, 16, false, {0, 15, 80, 30}},
      // Sixel keeps the last row free: 29 rows of 20 pixels, 77 columns of 10.
      {100, 30, 10, 20, true, {11, 0, 77, 29}},
      {1, 1, 10, 20, false, {0, 0, 1, 1}},
      // A VTE terminal that tells no pixels: cells of 10 x 22, 4:3 in pixels.
      {100, 35, 10, 22, false, {0, 0, 100, 34}},
  };
  for (auto& c : cases) {
    PictureArea a = FitPicture(c.columns, c.rows, c.cellWidth, c.cellHeight, c.keepLastRow);
    EXPECT_EQ((std::array{a.left, a.top, a.columns, a.rows}),
              (std::array{c.want.left, c.want.top, c.want.columns, c.want.rows}))
        << c.columns << "x" << c.rows << " cells of " << c.cellWidth << "x" << c.cellHeight;
  }
}

TEST(Picture, SixelImagesStayWithinTheLargestSizeTheTerminalTakes) {
  struct {
    PixelLimit limit;
    int maxColumns, maxRows;
  } cases[] = {
      {kDefaultSixelLimit, 100, 50},  // xterm's 1000 x 1000 in cells of 10 x 20
      {{4096, 4096}, 200, 59},
      {{640, 480}, 64, 24},
  };
  for (auto& c : cases) {
    // A large window: 200 x 60 cells of 10 x 20 pixels.
    const PictureArea a = FitPicture(200, 60, 10, 20, true, c.limit);
    EXPECT_LE(a.columns * 10, c.limit.width);
    EXPECT_LE(a.rows * 20, c.limit.height);
    EXPECT_LE(a.columns, c.maxColumns);
    EXPECT_LE(a.rows, c.maxRows);
    // Still the 4:3 shape, within a cell's rounding.
    EXPECT_NEAR(double(a.columns * 10) / (a.rows * 20), 4.0 / 3.0, 0.05) << c.limit.width;
  }
}

// A kitty image: zlib-compressed RGB at the picture's own size, scaled by
// the terminal into the area, in chunks of at most 4096 base64 bytes, every
// one with q=2 so that the terminal sends no answers.
TEST(Picture, KittyImagesAreCompressedPixelsInChunks) {
  const int w = 320, h = 200;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i / 3 / 40) * 37);
  const PictureBytes kitty = KittyPicture(rgb.data(), w, h, {3, 1, 60, 30});
  EXPECT_EQ(kitty.bytes.rfind("\x1b[2;4H\x1b_Ga=T,f=24,o=z,s=320,v=200,c=60,r=30,C=1,q=2,m=1;", 0), 0u)
      << kitty.bytes.substr(0, 80);
  std::string payload;
  size_t chunks = 0;
  for (size_t at = kitty.bytes.find("\x1b_G"); at != std::string::npos; at = kitty.bytes.find("\x1b_G", at + 1)) {
    const size_t semi = kitty.bytes.find(';', at), end = kitty.bytes.find("\x1b\\", at);
    const std::string keys = kitty.bytes.substr(at + 3, semi - at - 3);
    EXPECT_NE(keys.find("q=2"), std::string::npos) << keys;
    EXPECT_LE(end - semi - 1, 4096u);
    payload += kitty.bytes.substr(semi + 1, end - semi - 1);
    ++chunks;
  }
  EXPECT_GT(chunks, 0u);
  EXPECT_NE(kitty.bytes.find("m=0;"), std::string::npos);
  gsize packedSize = 0;
  guchar* packed = g_base64_decode(payload.c_str(), &packedSize);
  std::vector<uint8_t> back(rgb.size());
  uLongf backSize = back.size();
  EXPECT_EQ(uncompress(back.data(), &backSize, packed, packedSize), Z_OK);
  g_free(packed);
  EXPECT_EQ(back, rgb);
  EXPECT_LT(kitty.bytes.size(), rgb.size() / 4);
  // Cut short, the chunk is ended and the image closed without data.
  EXPECT_EQ(kitty.end.substr(0, 15), "\x1b\\\x1b_Gq=2,m=0;\x1b\\");
}

TEST(Picture, RendersArtInsideItsArea) {
  char term[] = "TERM=xterm-256color";
  char* env[] = {term, nullptr};
  PictureRenderer renderer(env);
  std::vector<uint8_t> rgb(64 * 48 * 3, 0x80);
  const PictureArea area{5, 2, 8, 3};
  const std::string out = renderer
                              .Render({.protocol = PictureProtocol::kSymbols,
                                       .colours = 256,
                                       .rgb = rgb.data(),
                                       .width = 64,
                                       .height = 48,
                                       .area = area,
                                       .cellWidth = 8,
                                       .cellHeight = 16})
                              .bytes;
  // Each of the three rows starts at column 6 (1-based), and nothing goes below.
  EXPECT_NE(out.find("\x1b[3;6H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[5;6H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[6;6H"), std::string::npos);
  EXPECT_EQ(out.find('\n'), std::string::npos);
  const PictureBytes sixel = renderer.Render({.protocol = PictureProtocol::kSixel,
                                              .colours = 256,
                                              .rgb = rgb.data(),
                                              .width = 64,
                                              .height = 48,
                                              .area = area,
                                              .cellWidth = 8,
                                              .cellHeight = 16});
  EXPECT_NE(sixel.bytes.find("\x1bP"), std::string::npos);  // the sixel sequences came from the supplement
  EXPECT_EQ(sixel.end.substr(0, 2), "\x1b\\");              // ST ends an image cut short
}

TEST(Picture, KittyFramesCarryAnIdSoTheLastCanBeDeleted) {
  std::vector<uint8_t> rgb(4 * 3 * 3, 0x40);
  const PictureBytes withId = KittyPicture(rgb.data(), 4, 3, PictureArea{0, 0, 4, 3}, 2);
  EXPECT_NE(withId.bytes.find("\x1b_Gi=2,a=T,f=24,"), std::string::npos);
  EXPECT_EQ(KittyPicture(rgb.data(), 4, 3, PictureArea{0, 0, 4, 3}).bytes.find("i="), std::string::npos);
  EXPECT_EQ(KittyDelete(1), "\x1b_Ga=d,d=I,i=1,q=2\x1b\\");
}

TEST(Picture, ArtFramesSendOnlyTheCellsThatChanged) {
  char term[] = "TERM=xterm-256color";
  char* env[] = {term, nullptr};
  PictureRenderer renderer(env);
  // 8 x 4 cells of 8 x 8 pixels: red, then with the cell at column 3, row 2
  // (0-based) turned blue.
  std::vector<uint8_t> rgb(64 * 32 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 0xFF;
  const PictureArea area{10, 5, 8, 4};
  struct Case {
    int colours;
    const char* red;  // the SGR of a red background
  };
  for (const Case& c : {Case{16777216, "48;2;255;0;0m"}, Case{256, "48;5;196m"}, Case{16, "101m"}}) {
    SCOPED_TRACE(c.colours);
    const ArtFrame red = renderer.FrameArt(c.colours, rgb.data(), 64, 32, area);
    ASSERT_EQ(red.cells.size(), 32u);
    const std::string whole = ArtChanges(nullptr, red);
    EXPECT_EQ(whole.substr(0, 7), "\x1b[6;11H");
    EXPECT_NE(whole.find(c.red), std::string::npos) << whole.substr(0, 60);
    EXPECT_NE(whole.find("\x1b[9;11H"), std::string::npos);  // each row from the area's left edge
    EXPECT_EQ(ArtChanges(&red, red), "");
    auto changed = rgb;
    for (int y = 16; y < 24; ++y)
      for (int x = 24; x < 32; ++x) changed[size_t(y * 64 + x) * 3] = 0, changed[size_t(y * 64 + x) * 3 + 2] = 0xFF;
    const ArtFrame blue = renderer.FrameArt(c.colours, changed.data(), 64, 32, area);
    const std::string diff = ArtChanges(&red, blue);
    EXPECT_EQ(diff.substr(0, 7), "\x1b[8;14H") << diff;  // the one cell, and nothing else
    EXPECT_EQ(diff.find('H', 7), std::string::npos) << diff;
    EXPECT_LT(diff.size(), 40u) << diff;
  }
}

// A ball moving over a shaded background, as RGB: the page of frame n.
std::vector<uint8_t> BallFrame(int width, int height, int n) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  const int cx = 20 + n * 7 % (width - 40), cy = 20 + n * 5 % (height - 40), r = 14;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      const bool ball = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      p[0] = ball ? uint8_t(255 - (x - cx + r) * 4) : uint8_t(x * 255 / width);
      p[1] = ball ? uint8_t(40 + (y - cy + r) * 3) : uint8_t(y * 255 / height);
      p[2] = ball ? 30 : uint8_t(((x / 5) ^ (y / 3)) & 1 ? 160 : 90);
    }
  return rgb;
}

// Whatever frames came before, the screen after a frame's changes shows
// what that frame drawn whole shows: no cell keeps art of an earlier frame
// (a ball leaves no streak), in every colour depth and at scales that
// enlarge and reduce the picture.
TEST(Picture, ArtFramesLeaveTheScreenAsTheLastFrameDrawnWhole) {
  char term[] = "TERM=xterm-256color";
  char* env[] = {term, nullptr};
  const int width = 160, height = 100;
  struct Case {
    int colours;
    PictureArea area;
  } cases[] = {
      {16777216, {3, 1, 57, 21}},
      {256, {0, 0, 80, 24}},
      {16, {2, 2, 31, 9}},
      {8, {1, 0, 60, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    PictureRenderer played(env);
    test::ScreenModel screen(90, 30);
    const ArtFrame* last = nullptr;
    ArtFrame before;
    for (int n = 0; n < 16; ++n) {
      const std::vector<uint8_t> rgb = BallFrame(width, height, n);
      const ArtFrame& art = played.FrameArt(c.colours, rgb.data(), width, height, c.area);
      screen.Feed(ArtChanges(last, art));
      before = art, last = &before;
      PictureRenderer fresh(env);
      test::ScreenModel whole(90, 30);
      whole.Feed(ArtChanges(nullptr, fresh.FrameArt(c.colours, rgb.data(), width, height, c.area)));
      const std::string got = screen.Describe(c.area.top, c.area.left, c.area.rows, c.area.columns);
      const std::string want = whole.Describe(c.area.top, c.area.left, c.area.rows, c.area.columns);
      ASSERT_EQ(got, want) << "frame " << n;
    }
  }
}

// Frames in 256 colours or more are quadrant blocks: each cell the shape and
// two colours that come closest to its pixels; in 256 colours, the nearest
// of the cube and the grey ramp.
TEST(Picture, ArtFrameCellsAreTheClosestQuadrantBlocks) {
  char term[] = "TERM=xterm-256color";
  char* env[] = {term, nullptr};
  constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
  // The colours of the top left, top right, bottom left and bottom right
  // 4 x 4 pixels of one 8 x 8 cell.
  struct Case {
    std::array<uint32_t, 4> quadrants;
    int colours;
    uint32_t character;
    int32_t fg, bg;  // fg ignored for a blank
    // clang-format off
  } cases[] = {
      {{kRed, kRed, kBlue, kBlue}, 16777216, 0x2580, int32_t(kRed), int32_t(kBlue)},     // upper half
      {{kRed, kBlue, kRed, kBlue}, 16777216, 0x258C, int32_t(kRed), int32_t(kBlue)},     // left half
      {{kBlack, kBlack, kBlack, kWhite}, 16777216, 0x2597, int32_t(kWhite), int32_t(kBlack)},
      {{kWhite, kWhite, kWhite, kBlack}, 16777216, 0x2597, int32_t(kBlack), int32_t(kWhite)},
      {{kWhite, kBlack, kBlack, kWhite}, 16777216, 0x259A, int32_t(kWhite), int32_t(kBlack)},  // diagonal
      {{0x102030, 0x102030, 0x102030, 0x102030}, 16777216, ' ', 0, 0x102030},
      // Two greys and a near-white that is the bottom half's mean with white.
      {{0x808080, 0x808080, 0xF0F0F0, 0xFFFFFF}, 16777216, 0x2580, 0x808080, 0xF8F8F8},
      {{kRed, kRed, kBlue, kBlue}, 256, 0x2580, 196, 21},
      {{0x808080, 0x808080, 0x808080, 0x808080}, 256, ' ', 0, 244},
      {{0x5F87AF, 0x5F87AF, 0x5F87AF, kBlack}, 256, 0x2597, 16, 67},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb(8 * 8 * 3);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint32_t v = c.quadrants[size_t((y / 4) * 2 + x / 4)];
        uint8_t* p = &rgb[size_t(y * 8 + x) * 3];
        p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
      }
    PictureRenderer renderer(env);
    const ArtCell cell = renderer.FrameArt(c.colours, rgb.data(), 8, 8, PictureArea{0, 0, 1, 1}).cells.at(0);
    EXPECT_EQ(cell.character, c.character) << std::hex << c.quadrants[0] << " " << c.quadrants[3];
    if (c.character != ' ') {
      EXPECT_EQ(cell.fg, c.fg) << std::hex << cell.fg;
    }
    EXPECT_EQ(cell.bg, c.bg) << std::hex << cell.bg;
  }
}

TEST(Picture, ColourDepthFromTheEnvironment) {
  struct {
    std::vector<std::string> env;
    ColourDepth want;
  } cases[] = {
      {{"TERM=xterm-256color", "COLORTERM=truecolor"}, ColourDepth::kDirect},
      {{"TERM=screen", "COLORTERM=24bit"}, ColourDepth::kDirect},
      {{"TERM=xterm-256color"}, ColourDepth::kSixteen},
      {{"TERM=xterm"}, ColourDepth::kEight},
      {{"TERM=linux"}, ColourDepth::kEight},
  };
  for (auto& c : cases) {
    std::vector<char*> env;
    for (auto& v : c.env) env.push_back(v.data());
    env.push_back(nullptr);
    EXPECT_EQ(DetectColourDepth(env.data()), c.want) << c.env[0];
  }
}

}  // namespace
}  // namespace frontend
