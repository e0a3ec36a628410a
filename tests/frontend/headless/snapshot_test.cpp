// The snapshot action: the screen as the window shows it, written as PNG.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "frontend/common/png_file.h"
#include "frontend/common/scale.h"
#include "frontend/common/screen_image.h"
#include "frontend/headless/run_headless.h"

namespace {

using frontend::Box;
using frontend::Image;
using frontend::Monitor;
using frontend::ReadPng;
using frontend::RunHeadless;
using frontend::ScaleInto;
using frontend::TextColours;

machine::GraphicsModeInfo Mode(int w, int h, int colours) {
  machine::GraphicsModeInfo m;
  m.kitMode = 19;
  m.biosMode = 0x13;
  m.width = w;
  m.height = h;
  m.colours = colours;
  return m;
}

const auto& kVga = TextColours(Monitor::kColour);

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Snapshot, WritesTheScreenAsThePcShowsIt) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "snapshot.txt", text = dir + "text.png", pic = dir + "pic.png",
                    ppm = dir + "pic.ppm";
  std::ofstream(script) << "snapshot " << text << "\nkey a\nsnapshot " << pic << "\npicture " << ppm << "\n";
  auto program = [](machine::Pc& pc) {
    pc.video.SetCursorShape(0x20, 0);
    pc.memory.Write16(0xB800, 0, 0x4FDB);  // █ in white on red
    int16_t buttons;
    pc.mouse.Reset(buttons);
    pc.mouse.Show();  // at 320, 100: cell (12, 40)
    pc.ReadKey();
    machine::GraphicsModeInfo m = Mode(320, 200, 256);
    pc.video.SetGraphicsMode(m);
    pc.video.Palette()[7] = {1, 2, 3};
    pc.video.Pixels()[321] = 7;
    pc.ReadKey();
    return 0;
  };
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(script, {.program = program}, out, err), 0) << out.str() << err.str();
  Image img;
  std::string error;
  ASSERT_TRUE(ReadPng(text, img, error)) << error;
  EXPECT_EQ(img.width, 720);
  EXPECT_EQ(img.height, 400);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(img.At(x, 0), 0xFFFFFFu);
  EXPECT_EQ(img.At(9, 0), 0x000000u);
  // The pointer's default masks turn the blank cell's black background light grey.
  EXPECT_EQ(img.At(40 * 9, 12 * 16), kVga[7]);
  EXPECT_EQ(img.At(41 * 9, 12 * 16), kVga[0]);
  ASSERT_TRUE(ReadPng(pic, img, error)) << error;
  EXPECT_EQ(img.width, 320);
  EXPECT_EQ(img.height, 200);
  EXPECT_EQ(img.At(1, 1), 0x010203u);
  // The same pixels as the PPM dump.
  const std::string p6 = Slurp(ppm);
  const std::string body = p6.substr(p6.size() - 320 * 200 * 3);
  for (int i = 0; i < 320 * 200; ++i)
    ASSERT_EQ(img.pixels[size_t(i)],
              uint32_t(uint8_t(body[3 * i])) << 16 | uint32_t(uint8_t(body[3 * i + 1])) << 8 | uint8_t(body[3 * i + 2]))
        << i;
}

// scaled-snapshot: the screen through the window's scaler at the size asked
// for, 960 x 720 the monitor's 4:3 shape, from the 720 x 400 text screen and
// from a 320 x 200 mode; every pixel as the scaler makes it from the plain
// snapshot.
TEST(Snapshot, ScaledAsTheWindowScales) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "scaled-snapshot.txt";
  std::ofstream(script) << "snapshot " << dir << "plain.png\n"
                        << "scaled-snapshot 960 720 " << dir << "text 4x3.png\n"
                        << "scaled-snapshot 100 64 " << dir << "small.png\nkey a\n"
                        << "snapshot " << dir << "mode.png\n"
                        << "scaled-snapshot 960 720 " << dir << "mode 4x3.png\n";
  auto program = [](machine::Pc& pc) {
    pc.video.SetCursorShape(0x20, 0);
    pc.memory.Write16(0xB800, 0, 0x4FDB);  // █ in white on red
    pc.ReadKey();
    machine::GraphicsModeInfo m = Mode(320, 200, 256);
    pc.video.SetGraphicsMode(m);
    pc.video.Palette()[7] = {0xFF, 0xFF, 0xFF};
    pc.video.Pixels()[0] = 7;
    pc.ReadKey();
    return 0;
  };
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(script, {.program = program}, out, err), 0) << out.str() << err.str();
  std::string error;
  Image plain, text, small, mode, modeScaled;
  ASSERT_TRUE(ReadPng(dir + "plain.png", plain, error)) << error;
  ASSERT_TRUE(ReadPng(dir + "text 4x3.png", text, error)) << error;
  ASSERT_TRUE(ReadPng(dir + "small.png", small, error)) << error;
  ASSERT_TRUE(ReadPng(dir + "mode.png", mode, error)) << error;
  ASSERT_TRUE(ReadPng(dir + "mode 4x3.png", modeScaled, error)) << error;
  ASSERT_EQ(plain.width, 720);
  for (const Image* image : {&text, &modeScaled}) {
    EXPECT_EQ(image->width, 960);
    EXPECT_EQ(image->height, 720);
  }
  EXPECT_EQ(small.width, 100);
  EXPECT_EQ(small.height, 64);
  // The text cell of 9 x 16 becomes 12 x 28.8: the █ fills the top left
  // 12 x 28 pixels in white, black from the next column on.
  EXPECT_EQ(text.At(11, 27), 0xFFFFFFu);
  EXPECT_EQ(text.At(12, 0), 0x000000u);
  // A pixel of the 320 x 200 mode becomes 3 x 3.6.
  EXPECT_EQ(modeScaled.At(2, 2), 0xFFFFFFu);
  EXPECT_EQ(modeScaled.At(3, 0), 0x000000u);
  // Each pixel as the window's scaler makes it.
  for (const auto& [source, shown] :
       {std::pair{&plain, &text}, std::pair{&plain, &small}, std::pair{&mode, &modeScaled}}) {
    const Box box{0, 0, shown->width, shown->height};
    std::vector<uint32_t> want(size_t(shown->width) * size_t(shown->height), 0);
    ScaleInto(*source, box, box, want.data(), shown->width);
    EXPECT_TRUE(want == shown->pixels);
  }
}

TEST(Snapshot, NeedsAFileName) {
  const std::string script = ::testing::TempDir() + "snapshot-bad.txt";
  for (const char* line :
       {"snapshot", "snapshot -", "scaled-snapshot 960 720", "scaled-snapshot 960 720 -", "scaled-snapshot 960 x.png",
        "scaled-snapshot 63 720 x.png", "scaled-snapshot 960 4097 x.png"}) {
    std::ofstream(script) << line << "\n";
    std::ostringstream out, err;
    EXPECT_EQ(RunHeadless(script, {.program = [](machine::Pc&) { return 0; }}, out, err), 2) << line;
    EXPECT_NE(err.str().find("needs"), std::string::npos) << err.str();
  }
}

}  // namespace

// Dumps that cannot be written fail their line, naming the file; a picture
// that can is the page as a PPM.
TEST(Snapshot, DumpsToFilesAndTheirFailures) {
  const std::string dir = ::testing::TempDir(), script = dir + "dumps.txt";
  auto program = [](machine::Pc& pc) {
    pc.video.SetGraphicsMode(Mode(4, 2, 256));
    pc.video.Palette()[7] = {1, 2, 3};
    pc.video.Pixels()[5] = 7;
    pc.ReadKey();
    return 0;
  };
  const std::string ppm = dir + "dump.ppm", missing = dir + "no-such-folder/x";
  std::ofstream(script) << "picture " << ppm << "\n";
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(script, {.program = program}, out, err), 0) << out.str() << err.str();
  std::string pixels(4 * 2 * 3, '\0');
  pixels[5 * 3] = 1, pixels[5 * 3 + 1] = 2, pixels[5 * 3 + 2] = 3;
  EXPECT_EQ(Slurp(ppm), "P6\n4 2\n255\n" + pixels);
  for (const char* verb : {"picture", "screen", "attrs"}) {
    std::ofstream(script) << verb << " " << missing << "\n";
    std::ostringstream failed, errors;
    EXPECT_EQ(RunHeadless(script, {.program = program}, failed, errors), 1) << verb;
    EXPECT_NE(failed.str().find("cannot write " + missing), std::string::npos) << failed.str();
  }
}
