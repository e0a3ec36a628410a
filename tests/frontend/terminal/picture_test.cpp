#include "frontend/terminal/picture.h"

#include <gtest/gtest.h>

#include <array>

#include "frontend/terminal/terminal_host.h"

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
  };
  for (auto& c : cases) {
    PictureArea a = FitPicture(c.columns, c.rows, c.cellWidth, c.cellHeight, c.keepLastRow);
    EXPECT_EQ((std::array{a.left, a.top, a.columns, a.rows}),
              (std::array{c.want.left, c.want.top, c.want.columns, c.want.rows}))
        << c.columns << "x" << c.rows << " cells of " << c.cellWidth << "x" << c.cellHeight;
  }
}

TEST(Picture, RendersArtInsideItsArea) {
  char term[] = "TERM=xterm-256color";
  char* env[] = {term, nullptr};
  PictureRenderer renderer(env);
  std::vector<uint8_t> rgb(64 * 48 * 3, 0x80);
  const PictureArea area{5, 2, 8, 3};
  const std::string out = renderer.Render(PictureProtocol::kSymbols, 256, rgb.data(), 64, 48, area, 8, 16);
  // Each of the three rows starts at column 6 (1-based), and nothing goes below.
  EXPECT_NE(out.find("\x1b[3;6H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[5;6H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[6;6H"), std::string::npos);
  EXPECT_EQ(out.find('\n'), std::string::npos);
  const std::string sixel = renderer.Render(PictureProtocol::kSixel, 256, rgb.data(), 64, 48, area, 8, 16);
  EXPECT_NE(sixel.find("\x1bP"), std::string::npos);  // the sixel sequences came from the supplement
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
