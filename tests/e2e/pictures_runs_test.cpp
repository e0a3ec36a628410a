// Headless runs of the whole program over a host folder of pictures, as a
// new user would go: Auto-detect picks the mode and the picture dump shows
// the picture in it; a refused mode and a broken PCX lead back to the list.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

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
#include "picenc/pcx_writer.h"

namespace {

namespace fs = std::filesystem;

// Colours that a VGA's 6-bit DAC shows unchanged.
const picenc::Rgb kColours[4] = {{0, 0, 0}, {255, 65, 0}, {0, 130, 255}, {195, 195, 65}};

// 320 x 200 in 256 colours: four bands of colours 0 to 3 from left to right,
// with a block of colour 2 at the top left; the logical screen may be larger.
uint8_t ColourAt(int x, int y) { return x < 16 && y < 8 ? uint8_t(2) : uint8_t(x / 80); }

// The frame stays 320 x 200 whatever the arguments are; they change only the logical screen in the
// header. That lets a test steer what Auto-detect picks without changing the pixels.
std::vector<uint8_t> Picture(uint16_t screenWidth = 320, uint16_t screenHeight = 200) {
  picenc::GifFile f;
  f.version89a = true;
  f.screenWidth = screenWidth;
  f.screenHeight = screenHeight;
  // Filled up to 256 entries although four are used, so the file counts as a 256-colour picture;
  // the first test expects "# of Colors: 256" on screen.
  f.globalTable.assign(256, {});
  for (int i = 0; i < 4; ++i) f.globalTable[size_t(i)] = kColours[i];
  picenc::GifFrame frame;
  frame.width = 320;
  frame.height = 200;
  // Rows outside, columns inside: the encoder gets the pixels row by row from the top left.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame.pixels.push_back(ColourAt(x, y));
  f.frames.push_back(frame);
  return picenc::EncodeGif(f);
}

// A folder named after the process id, so test programs running side by side keep apart. Within
// one process the name is the same each time: a second TempDir alive at once would empty the first
// one's folder, so each test holds just one.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("picbrowse-pictures-" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left behind if it ended without
    // running the destructor.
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

// Binary mode keeps the bytes of pictures unchanged. The temporary stream closes at the end of the
// statement, so the file is complete before a run opens it.
void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct RunResult {
  int status;
  std::string out;
};

// The program as `picbrowse --drive C=FOLDER --adapter PROFILE [--video-memory KB]
// --script FILE` runs it.
RunResult RunScript(const fs::path& folder, const fs::path& script, const std::string& adapter, int memory = 1024) {
  // Goes through the real option parser, so these runs depend on the same checks and defaults as
  // the command line. The memory argument counts only for "svga"; with another adapter it is
  // ignored.
  std::string error;
  std::vector<std::string> args = {"picbrowse", "--drive", "C=" + folder.string(), "--adapter", adapter};
  if (adapter == "svga") args.insert(args.end(), {"--video-memory", std::to_string(memory)});
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must be complete before this loop and stay
  // unchanged until ParseOptions returns.
  for (auto& a : args) argv.push_back(a.data());
  auto options = frontend::ParseOptions(int(argv.size()), argv.data(), error);
  // Refused options come back as status 2 with the parser's message as output, so a test's status
  // check prints the reason.
  if (!options) return {2, error};
  std::ostringstream out, err;
  const int status = frontend::RunHeadless(
      script.string(), frontend::RunFromOptions(*options, [](machine::Pc& pc) { return browser::Program(pc).Run(); }),
      out, err);
  // The error text follows the whole of the normal output, whatever order the two were written in.
  return {status, out.str() + err.str()};
}

TEST(PicturesEndToEnd, AutoDetectShowsTheGifInTheModeItPicked) {
  TempDir dir;
  // The GIF lies one level below the drive's root, so the script has to step down the tree once.
  // The script and the dump stay outside this folder.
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
            "picture " +
                dump.string() +
                "\n"
                "key Space\n"
                "expect-mode 3\n"
                "expect 8 6 SUNSET.GIF\n");

  const RunResult run = RunScript(dir.path, script, "vga");
  ASSERT_EQ(run.status, 0) << run.out;

  std::ifstream in(dump, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // The >> above stops right after 255, so this takes the one whitespace byte that ends the
  // header. Without it every sample would shift by a byte; skipping more could swallow pixel data
  // that looks like whitespace.
  in.get();
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  ASSERT_EQ(max, 255);
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  // A read that comes up short sets the stream's fail state, so a truncated dump stops here and
  // stale zeros are not compared as black.
  ASSERT_TRUE(in);
  // Points on both sides of the edges: 15,7 is the last pixel of the block (colour 2) and 16,7 the
  // first beyond it (16 / 80 = 0); 79 and 80 on row 100 give colours 0 and 1; 319,199 is the last
  // pixel, colour 3.
  for (auto [x, y] : {std::pair{0, 0}, {15, 7}, {16, 7}, {100, 50}, {200, 199}, {319, 199}, {79, 100}, {80, 100}}) {
    const picenc::Rgb want = kColours[ColourAt(x, y)];
    const uint8_t* got = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    EXPECT_EQ(got[0], want.r) << x << "," << y;
    EXPECT_EQ(got[1], want.g) << x << "," << y;
    EXPECT_EQ(got[2], want.b) << x << "," << y;
  }
}

// A binary PPM as `picture` writes it: width, height and the RGB triples.
struct Dump {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // No bounds check: x and y must lie within width and height, and rgb must be filled. Callers
  // therefore assert the size first.
  picenc::Rgb At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

// A missing file, a wrong header or too few bytes all give an empty Dump of width 0, which the
// callers' ASSERT on the width catches before At indexes the empty vector.
Dump ReadDump(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  Dump d;
  in >> magic >> d.width >> d.height >> max;
  in.get();
  // The sizes are checked before the cast to size_t below, where a negative one would turn into a
  // huge allocation.
  if (magic != "P6" || max != 255 || d.width <= 0 || d.height <= 0) return {};
  d.rgb.resize(size_t(d.width) * size_t(d.height) * 3);
  in.read(reinterpret_cast<char*>(d.rgb.data()), std::streamsize(d.rgb.size()));
  return in ? d : Dump{};
}

bool Same(picenc::Rgb a, picenc::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Pictures as today's tools write them: an animation with a colour table on
// each later frame (ImageMagick's way) plays in its own colours; a 24-bit
// PCX (Pillow's, GIMP's and ImageMagick's way) shows in colour in the mode
// the kit gives it; a GIF larger than every mode shows 1024 x 768 of itself
// in 256 colours from Auto-detect.
TEST(PicturesEndToEnd, TodaysPicturesShowInTheirOwnColours) {
  TempDir dir;
  const picenc::Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  picenc::GifFile anim;
  anim.version89a = true;
  anim.screenWidth = 160, anim.screenHeight = 100;
  anim.globalTable = {red, white};
  anim.loopCount = 0;
  // All three frames hold only colour number 0, so nothing but the table tells them apart: the
  // global one makes the first red, the local ones make the others green and blue. A player that
  // kept to the global table would show red throughout.
  for (int k = 0; k < 3; ++k) {
    picenc::GifFrame f;
    // 10 hundredths are about 1.8 ticks, so the second and third frames fall due about 1.8 and 3.6
    // ticks after the first. The script's two waits of 2 ticks land just after each.
    f.width = 160, f.height = 100, f.delay = 10;
    f.pixels.assign(160 * 100, 0);
    if (k) f.localTable = {k == 1 ? green : blue, white};
    anim.frames.push_back(f);
  }
  const auto animBytes = picenc::EncodeGif(anim);
  WriteFile(dir.path / "anim.gif", std::string(animBytes.begin(), animBytes.end()));

  picenc::PcxPicture photo;
  // Three planes of 8 bits make 24-bit colour without a palette, so pixels takes three bytes per
  // pixel here, not one colour number.
  photo.width = 640, photo.height = 480, photo.bitsPerPixel = 8, photo.planes = 3;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Halving the coordinates doubles the pattern: bands 160 pixels wide and a block of 32 x 16.
      // y / 2 runs to 239, past the 200 rows of Picture, which is harmless because ColourAt only
      // asks whether y is below 8.
      const picenc::Rgb c = kColours[ColourAt(x / 2, y / 2)];
      photo.pixels.insert(photo.pixels.end(), {c.r, c.g, c.b});
    }
  const auto photoBytes = picenc::EncodePcx(photo);
  WriteFile(dir.path / "photo.pcx", std::string(photoBytes.begin(), photoBytes.end()));

  picenc::GifFile huge;
  huge.screenWidth = 1600, huge.screenHeight = 1200;
  huge.globalTable.assign(256, {});
  for (int i = 0; i < 4; ++i) huge.globalTable[size_t(i)] = kColours[i];
  picenc::GifFrame big;
  big.width = 1600, big.height = 1200;
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x) big.pixels.push_back(uint8_t(x / 400));
  huge.frames.push_back(big);
  const auto hugeBytes = picenc::EncodeGif(huge);
  WriteFile(dir.path / "huge.gif", std::string(hugeBytes.begin(), hugeBytes.end()));

  const fs::path script = dir.path / "today.txt";
  auto dump = [&](const std::string& name) { return "picture " + (dir.path / name).string() + "\n"; };
  // The files are listed by name, so ANIM, HUGE and PHOTO take rows 8, 9 and 10. A GIF leads to
  // the mode menu first, while a single Enter on the PCX goes straight to its picture in mode 25.
  WriteFile(script,
            "type C:\\\n"
            "key Enter\n"
            "expect 8 6 ANIM.GIF\n"
            "expect 9 6 HUGE.GIF\n"
            "expect 10 6 PHOTO.PCX\n"
            "key Enter\n"
            "# mode 19 is line 7 of modes 13 to 29\n" +
                Repeat("key Down\n", 6) +
                "key Enter\n"
                "expect-mode 19\n" +
                dump("frame1.ppm") + "wait 2\n" + dump("frame2.ppm") + "wait 2\n" + dump("frame3.ppm") +
                "key Space\n"
                "expect 8 6 ANIM.GIF\n"
                "key Down\n"
                "key Enter\n"
                "# Auto-detect\n"
                "key Right\n"
                "key Enter\n"
                "expect-mode 27\n" +
                dump("huge.ppm") +
                "key Space\n"
                "key Down\n"
                "key Down\n"
                "key Enter\n"
                "expect-mode 25\n" +
                dump("photo.ppm") + "key Space\nexpect 10 6 PHOTO.PCX\n");
  const RunResult run = RunScript(dir.path, script, "svga");
  ASSERT_EQ(run.status, 0) << run.out;

  const picenc::Rgb frames[] = {red, green, blue};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    const Dump d = ReadDump(dir.path / ("frame" + std::to_string(k + 1) + ".ppm"));
    ASSERT_EQ(d.width, 320);
    for (auto [x, y] : {std::pair{0, 0}, {80, 50}, {159, 99}})
      EXPECT_TRUE(Same(d.At(x, y), frames[k])) << x << "," << y;
  }
  const Dump h = ReadDump(dir.path / "huge.ppm");
  ASSERT_EQ(h.width, 1024);
  ASSERT_EQ(h.height, 768);
  // 399 and 400 lie on either side of a band's edge, which proves that the picture is cut at its
  // top left corner: scaled down or centred, column 399 would already show colour 1.
  for (auto [x, y] : {std::pair{0, 0}, {399, 767}, {400, 0}, {799, 300}, {800, 10}, {1023, 767}})
    EXPECT_TRUE(Same(h.At(x, y), kColours[x / 400])) << x << "," << y;
  const Dump p = ReadDump(dir.path / "photo.ppm");
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  // Every fifth row and third column, 96 x 214 points. ASSERT ends the test at the first wrong one
  // instead of printing thousands of messages.
  for (int y = 0; y < 480; y += 5)
    for (int x = 0; x < 640; x += 3) ASSERT_TRUE(Same(p.At(x, y), kColours[ColourAt(x / 2, y / 2)])) << x << "," << y;
}

// On svga the menu holds modes 13 to 29 and Auto-detect, rows 7 to 24: the
// pointer reaches all of them, and the file screen gets its own area back.
TEST(PicturesEndToEnd, TheMouseReachesEveryLineOfTheModeMenu) {
  TempDir dir;
  // The image is still 320 x 200, but the logical screen of 1024 x 768 makes Auto-detect pick mode
  // 27 at the end of the script, not mode 19 as in the first test.
  const auto gif = Picture(1024, 768);
  WriteFile(dir.path / "big.gif", std::string(gif.begin(), gif.end()));
  const fs::path script = dir.path / "menu-mouse.txt";
  // Modes 13 to 29 are 17 lines, rows 7 to 23, which puts Auto-detect on row 24. The waits of 10
  // ticks before each double click outlast the 8 ticks after a picker's start.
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
  // A PCX file starts with the byte 10, and this one with 5. At 200 bytes it is longer than the
  // 128-byte header, so its length alone is no ground for refusal.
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
            "expect 21 15   27     1024 x 768     256  \n" +
                Repeat("key Down\n", 14) +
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

// The program as a process ends where its script does, without unwinding
// the run: what it wrote to a pipe up to there is whole, and its status is
// the run's, as when the same script runs in this process.
TEST(PicturesEndToEnd, TheProgramEndsAtItsScriptsEndWithAllItWrote) {
  TempDir dir;
  const fs::path pictures = dir.path / "pics";
  fs::create_directories(pictures);
  const auto gif = Picture();
  WriteFile(pictures / "sunset.gif", std::string(gif.begin(), gif.end()));
  // The steps both cases share, up to the picture in mode 13, the first line of the menu. Each
  // case then appends its own ending.
  const std::string toPicture =
      "key Enter\nkey Down\nkey Enter\nkey Down\nkey Enter\nexpect 8 6 SUNSET.GIF\nkey Enter\n"
      "expect 2 6 Please select\nkey Enter\nexpect-mode 13\n";
  struct Case {
    const char* name;
    std::string script;
    int status;
  };
  // A dump to "-" is 15 bytes of header and 192000 of pixels, enough for a lost tail to show. The
  // second case fails a check after the dump, so the ending with status 1 has to deliver the same
  // bytes too.
  for (const Case& c : {Case{"a picture last", toPicture + "picture -\n", 0},
                        Case{"a failed check after it", toPicture + "picture -\nexpect 1 1 Nothing\n", 1}}) {
    SCOPED_TRACE(c.name);
    const fs::path script = dir.path / "script.txt";
    WriteFile(script, c.script);
    // This run supplies the expected output, and its own status is checked before the process is
    // compared with it.
    const RunResult inProcess = RunScript(dir.path, script, "vga");
    ASSERT_EQ(inProcess.status, c.status) << inProcess.out;
    // The options must match those RunScript passes for "vga". Standard error joins the same pipe
    // because RunScript's output holds both texts.
    const std::string command = std::string(PICBROWSE) + " --drive C=" + dir.path.string() +
                                " --adapter vga --script " + script.string() + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[65536];
    // Appends by count because the dump contains zero bytes. The pipe is read to its end before
    // pclose, so the program can write everything without being cut off.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    // pclose returns a wait status, not the exit code. A program killed by a signal fails here;
    // only after a normal exit does WEXITSTATUS mean anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    // The size comes first as a short, readable sign of lost output; the full comparison uses
    // EXPECT_TRUE so that a failure doesn't print the binary dump.
    EXPECT_EQ(out.size(), inProcess.out.size());
    EXPECT_TRUE(out == inProcess.out);
  }
}
