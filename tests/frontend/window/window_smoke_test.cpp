// The real program in a window under Xvfb (SDL's X11 driver, no window
// manager): keys and double clicks sent with xdotool, the window's image
// against the headless snapshot of the same screen scaled as the window
// scales it, full screen and back, and closing or destroying the window
// ending the run with status 0. Skipped where Xvfb or the X tools are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/common/fit.h"
#include "frontend/common/png_file.h"
#include "frontend/common/scale.h"

namespace frontend {
namespace {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// Looks again every 50 ms until the state is there; false after that many seconds.
template <typename State>
bool Until(State state, int seconds = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!state()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A binary PPM (P6, maxval 255) as an image.
bool ParsePpm(const std::string& data, Image& img) {
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.width >> img.height >> maxval;
  if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return false;
  in.get();
  const size_t start = size_t(in.tellg()), count = size_t(img.width) * size_t(img.height);
  if (data.size() < start + 3 * count) return false;
  img.pixels.resize(count);
  for (size_t i = 0; i < count; ++i)
    img.pixels[i] = uint32_t(uint8_t(data[start + 3 * i])) << 16 | uint32_t(uint8_t(data[start + 3 * i + 1])) << 8 |
                    uint8_t(data[start + 3 * i + 2]);
  return true;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// Larger than the window opens, so that full screen scales the text by three.
constexpr int kScreenWidth = 1600, kScreenHeight = 1200;

class WindowSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "xwd", "xwdtopnm", "pamdepth"})
      if (Shell(std::string("command -v ") + tool).empty())
        GTEST_SKIP() << tool << " is not installed: window smoke test skipped";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    dir_ = std::string(self).substr(0, std::string(self).rfind('/'));
    binary_ = dir_ + "/picbrowse";
    if (access(binary_.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << binary_;
    tmp_ = ::testing::TempDir() + "window-smoke-" + std::to_string(getpid());
    Shell("mkdir -p " + tmp_);
    // The program's clock runs on from the system's by what this file holds.
    clockLibrary_ = dir_ + "/libclock_offset.so";
    if (access(clockLibrary_.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << clockLibrary_;
    clockFile_ = tmp_ + "/clock-offset";
    std::ofstream(clockFile_, std::ios::binary) << std::string(sizeof(int64_t), '\0');
    // Xvfb picks a free display and writes its number.
    xvfb_ = std::atoi(Shell("Xvfb -displayfd 3 -screen 0 " + std::to_string(kScreenWidth) + "x" +
                            std::to_string(kScreenHeight) + "x24 -nolisten tcp 3>" + tmp_ +
                            "/display >/dev/null 2>&1 & echo $!")
                          .c_str());
    Until([&] { return !(display_ = Trimmed(Shell("cat " + tmp_ + "/display 2>/dev/null"))).empty(); });
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    // A drive of one folder, so that nothing on the directory screen lies
    // under the pointer where the drive menu had C:.
    Shell("mkdir -p " + tmp_ + "/drive/PICS");
    drive_ = "C=" + tmp_ + "/drive";
  }
  void TearDown() override {
    if (program_ > 0) kill(program_, SIGKILL), waitpid(program_, nullptr, 0);
    if (windowManager_ > 0) kill(windowManager_, SIGTERM);
    if (xvfb_ > 0) kill(xvfb_, SIGTERM);
    if (!tmp_.empty()) Shell("rm -rf " + tmp_);
  }
  std::string X(const std::string& command) const { return Shell("DISPLAY=:" + display_ + " " + command); }

  // Runs the script headless on the test's drive (it must end with status 0)
  // and reads the snapshots it wrote, named in the order given.
  std::vector<Image> Snapshots(const std::string& script, const std::vector<std::string>& names) {
    std::ofstream(tmp_ + "/script.txt") << script;
    const std::string out = Shell("cd " + tmp_ + " && " + binary_ + " --drive " + drive_ +
                                  " --label C=SMOKE --script script.txt 2>&1; echo status=$?");
    EXPECT_EQ(out, "status=0\n");
    std::vector<Image> images;
    for (const std::string& name : names) {
      Image img;
      std::string error;
      EXPECT_TRUE(ReadPng(tmp_ + "/" + name, img, error)) << error;
      images.push_back(std::move(img));
    }
    return images;
  }

  // Starts the program in a window on the test's drive; standard error goes
  // to a file (Errors()).
  void Launch() {
    program_ = fork();
    ASSERT_GE(program_, 0);
    if (program_ == 0) {
      setenv("DISPLAY", (":" + display_).c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      // Under the leak checker its list of suppressions used is no error.
      if (const char* lsan = getenv("LSAN_OPTIONS"))
        setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
      // The clock goes in before the sanitizers' runtime, which must let it.
      const char* asan = getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0").c_str(), 1);
      setenv("LD_PRELOAD", clockLibrary_.c_str(), 1);
      setenv("CLOCK_OFFSET_FILE", clockFile_.c_str(), 1);
      if (!freopen((tmp_ + "/stderr.txt").c_str(), "w", stderr)) _exit(126);
      execl(binary_.c_str(), binary_.c_str(), "--window", "--drive", drive_.c_str(), "--label", "C=SMOKE", nullptr);
      _exit(127);
    }
    window_ = Trimmed(X("timeout 10 xdotool search --sync --name '^picbrowse$' | head -1"));
    ASSERT_FALSE(window_.empty()) << "no window";
  }
  std::string Errors() const { return Shell("cat " + tmp_ + "/stderr.txt"); }
  // The picker counts a click that comes within 8 ticks (440 ms) of its
  // entry as the second of a double click: a click meant as the first of
  // one comes once the program's clock has gone past that, moved on here.
  void PassTheDoubleClickTimeOfTheEntry() {
    clockOffset_ += std::chrono::seconds(1);
    const int64_t ns = clockOffset_.count();
    std::ofstream(clockFile_, std::ios::binary | std::ios::in | std::ios::out)
        .write(reinterpret_cast<const char*>(&ns), sizeof ns);
  }
  // The run ends (of itself, or after SIGTERM, as closing the window ends
  // it) with status 0 and says nothing.
  void ExpectCleanEnd(bool terminate) {
    if (terminate) kill(program_, SIGTERM);
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_EQ(Errors(), "");
  }
  void Keys(const std::string& keys) const { X("xdotool key --window " + window_ + " " + keys); }

  // The window's place on the screen and its size (xdotool's place of a
  // window that a window manager framed is the frame's).
  Geometry WindowGeometry() const {
    std::istringstream geometry(X("xwininfo -id " + window_ + " 2>/dev/null"));
    Geometry g;
    for (std::string line; std::getline(geometry, line);) {
      const int value = std::atoi(line.substr(line.find(':') + 1).c_str());
      if (line.find("Absolute upper-left X:") != std::string::npos) g.x = value;
      if (line.find("Absolute upper-left Y:") != std::string::npos) g.y = value;
      if (line.find("  Width:") == 0) g.width = value;
      if (line.find("  Height:") == 0) g.height = value;
    }
    return g;
  }
  // Waits (a few seconds at most) until the window has that geometry.
  Geometry AwaitGeometry(const Geometry& want) const {
    Geometry g;
    Until([&] { return (g = WindowGeometry()) == want; });
    return g;
  }

  // The centre of cell (row, column), 1-based, in window pixels for a text
  // screen in a window of that size.
  static void CellCentre(const Geometry& g, int row, int column, int& x, int& y) {
    const Box box = FitImage(720, 400, g.width, g.height);
    x = box.x + ((column - 1) * 9 + 4) * box.width / 720;
    y = box.y + ((row - 1) * 16 + 8) * box.height / 400;
  }

  // Waits until the window shows the snapshot as the window scales it,
  // letterbox included, and returns how many pixels differ then outside one
  // cell (the blinking cursor may differ, and the filter's edge with it). The
  // window gets a few seconds to show it (a loaded machine is slow to start
  // and to answer).
  size_t PixelsDiffering(const Image& screen, const std::string& what) {
    Image shown;
    std::vector<uint32_t> want;
    size_t outside = ~size_t(0);
    Until(
        [&] {
      // The window's own pixels, wherever a window manager put it.
      const Geometry g = WindowGeometry();
      Image root;
      if (g.width <= 0 || g.height <= 0 ||
          !ParsePpm(X("xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255"), root) || root.width < g.x + g.width ||
          root.height < g.y + g.height || g.x < 0 || g.y < 0)
        return false;
      shown = {g.width, g.height, std::vector<uint32_t>(size_t(g.width) * size_t(g.height))};
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
          shown.pixels[size_t(y) * size_t(g.width) + size_t(x)] = root.At(g.x + x, g.y + y);
      const Box box = FitImage(screen.width, screen.height, shown.width, shown.height);
      want.assign(size_t(shown.width) * size_t(shown.height), 0);
      ScaleInto(screen, box, box, want.data(), shown.width);
      const int cellWidth = 9 * box.width / screen.width + 3, cellHeight = 16 * box.height / screen.height + 3;
      // The differing pixels, and how many stand outside the cell around the first.
      std::vector<std::pair<int, int>> differing;
      for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
          if (shown.At(x, y) != want[size_t(y) * size_t(shown.width) + size_t(x)]) differing.push_back({x, y});
      outside = 0;
      if (differing.empty()) return true;
      int left = differing[0].first, top = differing[0].second, right = left, bottom = top;
      for (const auto& [x, y] : differing) {
        const bool near = std::max(right, x) - std::min(left, x) < cellWidth &&
                          std::max(bottom, y) - std::min(top, y) < cellHeight;
        if (!near) {
          ++outside;
          continue;
        }
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
      return outside == 0;
        },
        10);
    if (outside != 0) {
      std::string error;
      WritePng(::testing::TempDir() + "window-smoke-" + what + "-want.png", Image{shown.width, shown.height, want},
               error);
      WritePng(::testing::TempDir() + "window-smoke-" + what + "-got.png", shown, error);
    }
    return outside;
  }

  // Waits for the program to end (a few seconds at most); its status, or -1.
  int ExitStatus() {
    int status = -1;
    Until([&] { return waitpid(program_, &status, WNOHANG) != 0; });
    program_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_, binary_, tmp_, display_, drive_, window_, clockLibrary_, clockFile_;
  std::chrono::nanoseconds clockOffset_{0};
  int xvfb_ = 0, windowManager_ = 0;
  pid_t program_ = 0;
};

TEST_F(WindowSmoke, KeysAndADoubleClickShowTheSnapshotsScreen) {
  // The headless snapshots of the screens that the input below leads to: the
  // path prompt, the drive menu after Enter, and the tree after a double
  // click on C:.
  const auto want = Snapshots(
      "snapshot prompt.png\nkey Enter\nwait 2\nsnapshot menu.png\ndblclick 11 33\nwait 5\n"
      "expect 3 8 Select a directory\nexpect 9 14 PICS\nsnapshot tree.png\n",
      {"prompt.png", "menu.png", "tree.png"});
  ASSERT_EQ(want.size(), 3u);
  Launch();
  const Geometry g = WindowGeometry();
  EXPECT_EQ(g.width, 1280);  // twice 640 x 480
  EXPECT_EQ(g.height, 960);
  ASSERT_EQ(PixelsDiffering(want[0], "prompt"), 0u) << "the path prompt";
  Keys("Return");
  ASSERT_EQ(PixelsDiffering(want[1], "menu"), 0u) << "the drive menu";
  PassTheDoubleClickTimeOfTheEntry();
  int cx, cy;
  CellCentre(g, 11, 33, cx, cy);
  // A double click as a hand gives it: each press held a little.
  X("xdotool mousemove --window " + window_ + " " + std::to_string(cx) + " " + std::to_string(cy) +
    " mousedown 1 sleep 0.12 mouseup 1 sleep 0.1 mousedown 1 sleep 0.12 mouseup 1");
  EXPECT_EQ(PixelsDiffering(want[2], "tree"), 0u) << "the tree's screen";

  // Closing the window (SDL turns SIGTERM into the same quit event) ends the run with status 0.
  ExpectCleanEnd(true);
}

TEST_F(WindowSmoke, TapsMakeADoubleClick) {
  // Presses released at once, as touchpad taps and xdotool's clicks come:
  // each press and its release fall in one tick of the clock, and a press is
  // a new click only when the button was seen up in a later tick than the
  // click before.
  const auto want = Snapshots(
      "key Enter\nwait 2\nsnapshot menu.png\nmove 11 33\nwait 1\nsnapshot pointed.png\n"
      "wait 10\ndblclick 11 33\nwait 5\nexpect 3 8 Select a directory\nsnapshot tree.png\n",
      {"menu.png", "pointed.png", "tree.png"});
  ASSERT_EQ(want.size(), 3u);
  Launch();
  const Geometry g = WindowGeometry();
  Keys("Return");
  ASSERT_EQ(PixelsDiffering(want[0], "menu"), 0u) << "the drive menu";
  int cx, cy;
  CellCentre(g, 11, 33, cx, cy);
  X("xdotool mousemove --window " + window_ + " " + std::to_string(cx) + " " + std::to_string(cy));
  ASSERT_EQ(PixelsDiffering(want[1], "pointed"), 0u) << "the pointer on C:";
  PassTheDoubleClickTimeOfTheEntry();
  X("xdotool click --repeat 2 --delay 150 1");
  EXPECT_EQ(PixelsDiffering(want[2], "tree"), 0u) << "the tree's screen";
  ExpectCleanEnd(true);
}

// Without a window manager nobody acts on a request for full screen: the
// window itself must cover the screen (rows three times at 1600 x 1200) and
// come back to its own place and size, rows twice, on the second Alt+Enter.
TEST_F(WindowSmoke, FullScreenWithoutAWindowManagerAndBack) {
  const auto want = Snapshots("snapshot prompt.png\n", {"prompt.png"});
  ASSERT_EQ(want.size(), 1u);
  Launch();
  ASSERT_EQ(PixelsDiffering(want[0], "windowed"), 0u) << "the path prompt";
  const Geometry windowed = WindowGeometry();
  const Geometry screen{0, 0, kScreenWidth, kScreenHeight};
  Keys("alt+Return");
  EXPECT_EQ(AwaitGeometry(screen), screen);
  EXPECT_EQ(PixelsDiffering(want[0], "full"), 0u) << "full screen";
  Keys("alt+Return");
  EXPECT_EQ(AwaitGeometry(windowed), windowed);
  EXPECT_EQ(PixelsDiffering(want[0], "back"), 0u) << "back in the window";
  ExpectCleanEnd(true);
}

// A window destroyed by another client (xdotool windowclose): the requests
// about it that are still on their way fail, which Xlib by itself answers
// by ending the process with status 1.
TEST_F(WindowSmoke, AWindowDestroyedFromOutsideEndsTheRunWithStatusZero) {
  const auto want = Snapshots("snapshot prompt.png\n", {"prompt.png"});
  ASSERT_EQ(want.size(), 1u);
  Launch();
  ASSERT_EQ(PixelsDiffering(want[0], "prompt"), 0u) << "the path prompt";
  X("xdotool windowclose " + window_);
  ExpectCleanEnd(false);
}

// The same under a window manager (openbox): full screen is its business
// and comes back to the window's place; a destroyed window may come with its
// UnmapNotify alone, and the program must still see that it is gone (it
// waited for ever).
TEST_F(WindowSmoke, UnderAWindowManagerFullScreenAndADestroyedWindow) {
  if (Shell("command -v openbox").empty()) GTEST_SKIP() << "openbox is not installed";
  const std::string ready = tmp_ + "/wm-ready";
  windowManager_ = std::atoi(X("openbox --startup 'touch " + ready + "' >/dev/null 2>&1 & echo $!").c_str());
  Until([&] { return access(ready.c_str(), F_OK) == 0; });
  ASSERT_EQ(access(ready.c_str(), F_OK), 0) << "openbox did not start";
  // Full screen puts the window under the pointer, in the corner.
  const auto want =
      Snapshots("snapshot prompt.png\nmove 1 1\nwait 1\nsnapshot pointed.png\n", {"prompt.png", "pointed.png"});
  ASSERT_EQ(want.size(), 2u);
  // The pointer off the window, which would otherwise show the driver's.
  X("xdotool mousemove 0 0");
  Launch();
  ASSERT_EQ(PixelsDiffering(want[0], "managed"), 0u) << "the path prompt";
  const Geometry windowed = WindowGeometry();
  const Geometry screen{0, 0, kScreenWidth, kScreenHeight};
  Keys("alt+Return");
  EXPECT_EQ(AwaitGeometry(screen), screen);
  EXPECT_EQ(PixelsDiffering(want[1], "managed-full"), 0u) << "full screen";
  Keys("alt+Return");
  EXPECT_EQ(AwaitGeometry(windowed), windowed);
  X("xdotool windowclose " + window_);
  ExpectCleanEnd(false);
}

}  // namespace
}  // namespace frontend
