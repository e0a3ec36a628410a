// Headless runs of the whole program over a host folder of pictures, as a
// new user would go: Auto-detect picks the mode and the picture dump shows
// the picture in it; a refused mode and a broken PCX lead back to the list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/program.h"
#include "frontend/common/drives.h"
#include "frontend/common/options.h"
#include "frontend/headless/run_headless.h"
#include "picenc/gif_writer.h"

namespace {

namespace fs = std::filesystem;

// Colours that a VGA's 6-bit DAC shows unchanged.
const picenc::Rgb kColours[4] = {{0, 0, 0}, {255, 65, 0}, {0, 130, 255}, {195, 195, 65}};

// 320 x 200 in 256 colours: four bands of colours 0 to 3 from left to right,
// with a block of colour 2 at the top left; the logical screen may be larger.
uint8_t ColourAt(int x, int y) { return x < 16 && y < 8 ? 2 : uint8_t(x / 80); }

std::vector<uint8_t> Picture(uint16_t screenWidth = 320, uint16_t screenHeight = 200) {
  picenc::GifFile f;
  f.version89a = true;
  f.screenWidth = screenWidth;
  f.screenHeight = screenHeight;
  f.globalTable.assign(256, {});
  for (int i = 0; i < 4; ++i) f.globalTable[size_t(i)] = kColours[i];
  picenc::GifFrame frame;
  frame.width = 320;
  frame.height = 200;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame.pixels.push_back(ColourAt(x, y));
  f.frames.push_back(frame);
  return picenc::EncodeGif(f);
}

struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("picbrowse-pictures-" + std::to_string(getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

std::string Repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct RunResult {
  int status;
  std::string out;
};

// The program as `picbrowse --drive C=FOLDER --adapter PROFILE [--video-memory KB]
// --script FILE` runs it.
RunResult RunScript(const fs::path& folder, const fs::path& script, const std::string& adapter, int memory = 1024) {
  std::string error;
  std::vector<std::string> args = {"picbrowse", "--drive", "C=" + folder.string(), "--adapter", adapter};
  if (adapter == "svga") args.insert(args.end(), {"--video-memory", std::to_string(memory)});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  auto options = frontend::ParseOptions(int(argv.size()), argv.data(), error);
  if (!options) return {2, error};
  std::ostringstream out, err;
  const int status = frontend::RunHeadless(
      script.string(), frontend::RunFromOptions(*options, [](machine::Pc& pc) { return browser::Program(pc).Run(); }),
      out, err);
  return {status, out.str() + err.str()};
}

TEST(PicturesEndToEnd, AutoDetectShowsTheGifInTheModeItPicked) {
  TempDir dir;
  const fs::path pictures = dir.path / "pics";
  fs::create_directories(pictures);
  const auto gif = Picture();
  WriteFile(pictures / "sunset.gif", std::string(gif.begin(), gif.end()));
  const fs::path dump = dir.path / "shown.ppm";
  const fs::path script = dir.path / "first-picture.txt";
  WriteFile(script,
            "# no path typed: the drive menu; A: is the empty floppy drive, then C:\n"
            "key Enter\n"
            "key Down\n"
            "key Enter\n"
            "# the tree: C:\\ then PICS\n"
            "key Down\n"
            "key Enter\n"
            "expect 8 6 SUNSET.GIF\n"
            "# a click within 8 ticks of a picker's start counts as a double click\n"
            "wait 10\n"
            "dblclick 8 8\n"
            "expect 2 6 Please select a screen resolution\n"
            "expect 13 51  Width:            320\n"
            "expect 15 51  # of Colors:      256\n"
            "# vga: modes 13 to 23, then Auto-detect on row 18\n"
            "expect 18 15   99    Auto-detect     Mode \n"
            "wait 10\n"
            "dblclick 18 25\n"
            "expect-mode 19\n"
            "picture " + dump.string() + "\n"
            "key Space\n"
            "expect-mode 3\n"
            "expect 8 6 SUNSET.GIF\n");

  const RunResult run = RunScript(dir.path, script, "vga");
  ASSERT_EQ(run.status, 0) << run.out;

  std::ifstream in(dump, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  ASSERT_EQ(max, 255);
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  ASSERT_TRUE(in);
  for (auto [x, y] : {std::pair{0, 0}, {15, 7}, {16, 7}, {100, 50}, {200, 199}, {319, 199}, {79, 100}, {80, 100}}) {
    const picenc::Rgb want = kColours[ColourAt(x, y)];
    const uint8_t* got = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    EXPECT_EQ(got[0], want.r) << x << "," << y;
    EXPECT_EQ(got[1], want.g) << x << "," << y;
    EXPECT_EQ(got[2], want.b) << x << "," << y;
  }
}

// On svga the menu holds modes 13 to 29 and Auto-detect, rows 7 to 24: the
// pointer reaches all of them, and the file screen gets its own area back.
TEST(PicturesEndToEnd, TheMouseReachesEveryLineOfTheModeMenu) {
  TempDir dir;
  const auto gif = Picture(1024, 768);
  WriteFile(dir.path / "big.gif", std::string(gif.begin(), gif.end()));
  const fs::path script = dir.path / "menu-mouse.txt";
  WriteFile(script,
            "key Enter\n"
            "key Down\n"
            "key Enter\n"
            "key Enter\n"
            "expect 8 6 BIG.GIF\n"
            "wait 10\n"
            "dblclick 8 8\n"
            "expect 7 15   13      320 x 200     16   \n"
            "expect 24 15   99    Auto-detect     Mode \n"
            "# the pointer pressed onto the first line from above it\n"
            "wait 10\n"
            "dblclick 3 20\n"
            "expect-mode 13\n"
            "key Space\n"
            "# the file screen's area again: from the top left the pointer lands on row 8, column 10\n"
            "wait 10\n"
            "dblclick 1 1\n"
            "expect 24 15   99    Auto-detect     Mode \n"
            "wait 10\n"
            "dblclick 24 20\n"
            "expect-mode 27\n"
            "key Space\n"
            "expect 8 6 BIG.GIF\n");
  const RunResult run = RunScript(dir.path, script, "svga");
  EXPECT_EQ(run.status, 0) << run.out;
}

}  // namespace

// On svga with 512 KB mode 27 is offered but refused with two console lines;
// a PCX that is not one answers with its box. Both go back to the file list.
TEST(PicturesEndToEnd, RefusedModeAndBrokenPcxReturnToTheFileList) {
  TempDir dir;
  const auto gif = Picture();
  WriteFile(dir.path / "a.gif", std::string(gif.begin(), gif.end()));
  WriteFile(dir.path / "b.pcx", std::string(200, '\x05'));
  const fs::path script = dir.path / "refusals.txt";
  WriteFile(script,
            "key Enter\n"
            "key Down\n"
            "key Enter\n"
            "key Enter\n"
            "expect 8 6 A.GIF\n"
            "key Enter\n"
            "# modes 13 to 29: 27 is line 15\n"
            "expect 21 15   27     1024 x 768     256  \n"
            + Repeat("key Down\n", 14) +
            "key Enter\n"
            "expect-attr 1 1 0x3C 55\n"
            "expect 1 1 Your video card does not have at least 1024K of memory.\n"
            "expect 2 1 Please select another mode.\n"
            "# checks run during the 40-tick pause; after it the menu is back at line 1\n"
            "expect-attr 21 15 0x1A 29\n"
            "wait 40\n"
            "expect-attr 7 15 0x1A 29\n"
            "expect-mode 3\n"
            "key Enter\n"
            "expect-mode 13\n"
            "key Space\n"
            "expect 8 6 A.GIF\n"
            "key Down\n"
            "key Enter\n"
            "expect 12 13     Sorry, the PCX file has a invalid header.     \n"
            "expect-attr 12 13 0x4F 50\n"
            "key Space\n"
            "expect 8 6 A.GIF\n"
            "expect 9 6 B.PCX\n");
  const RunResult run = RunScript(dir.path, script, "svga", 512);
  EXPECT_EQ(run.status, 0) << run.out;
}
