// The real program in a window under Xvfb (SDL's X11 driver): keys and a
// double click sent with xdotool, the window's image against the headless
// snapshot of the same screen, and closing the window ending the run with
// status 0. Skipped where Xvfb or the X tools are missing.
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

#include "frontend/common/png_file.h"
#include "frontend/window/fit.h"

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

class WindowSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pamdepth"})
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
    // Xvfb picks a free display and writes its number.
    xvfb_ = std::atoi(Shell("Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>" + tmp_ +
                            "/display >/dev/null 2>&1 & echo $!")
                          .c_str());
    for (int i = 0; i < 100 && display_.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      display_ = Trimmed(Shell("cat " + tmp_ + "/display 2>/dev/null"));
    }
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }
  void TearDown() override {
    if (program_ > 0) kill(program_, SIGKILL), waitpid(program_, nullptr, 0);
    if (xvfb_ > 0) kill(xvfb_, SIGTERM);
    if (!tmp_.empty()) Shell("rm -rf " + tmp_);
  }
  std::string X(const std::string& command) const { return Shell("DISPLAY=:" + display_ + " " + command); }

  std::string dir_, binary_, tmp_, display_;
  int xvfb_ = 0;
  pid_t program_ = 0;
};

TEST_F(WindowSmoke, KeysAndADoubleClickShowTheSnapshotsScreen) {
  // A drive of one folder, so that nothing on the directory screen lies
  // under the pointer where the drive menu had C:.
  Shell("mkdir -p " + tmp_ + "/drive/PICS");
  const std::string drive = "C=" + tmp_ + "/drive";
  // The headless snapshots of the screens that the input below leads to: the
  // path prompt, the drive menu after Enter, and the tree after a double
  // click on C:.
  const std::string script = tmp_ + "/script.txt", prompt = tmp_ + "/prompt.png", menu = tmp_ + "/menu.png",
                    snapshot = tmp_ + "/tree.png";
  std::ofstream(script) << "snapshot " << prompt << "\nkey Enter\nwait 2\nsnapshot " << menu
                        << "\ndblclick 11 33\nwait 5\nexpect 3 8 Select a directory\n"
                           "expect 9 14 PICS\nsnapshot "
                        << snapshot << "\n";
  ASSERT_EQ(Shell(binary_ + " --drive " + drive + " --label C=SMOKE --script " + script + " 2>&1; echo status=$?"),
            "status=0\n");
  Image wantPrompt, wantMenu, want;
  std::string error;
  ASSERT_TRUE(ReadPng(prompt, wantPrompt, error)) << error;
  ASSERT_TRUE(ReadPng(menu, wantMenu, error)) << error;
  ASSERT_TRUE(ReadPng(snapshot, want, error)) << error;

  program_ = fork();
  ASSERT_GE(program_, 0);
  if (program_ == 0) {
    setenv("DISPLAY", (":" + display_).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    execl(binary_.c_str(), binary_.c_str(), "--window", "--drive", drive.c_str(), "--label", "C=SMOKE", nullptr);
    _exit(127);
  }
  const std::string window = Trimmed(X("timeout 10 xdotool search --sync --name '^picbrowse$' | head -1"));
  ASSERT_FALSE(window.empty()) << "no window";
  std::istringstream geometry(X("xdotool getwindowgeometry --shell " + window));
  int wx = 0, wy = 0, ww = 0, wh = 0;
  for (std::string line; std::getline(geometry, line);) {
    const int value = std::atoi(line.substr(line.find('=') + 1).c_str());
    if (line.rfind("X=", 0) == 0) wx = value;
    if (line.rfind("Y=", 0) == 0) wy = value;
    if (line.rfind("WIDTH=", 0) == 0) ww = value;
    if (line.rfind("HEIGHT=", 0) == 0) wh = value;
  }
  EXPECT_EQ(ww, 1280);  // twice 640 x 480
  EXPECT_EQ(wh, 960);
  const Box box = FitImage(720, 400, ww, wh);
  // The centre of cell (row, column), 1-based, in window pixels.
  auto at = [&](int row, int column, int& x, int& y) {
    x = box.x + ((column - 1) * 9 + 4) * box.width / 720;
    y = box.y + ((row - 1) * 16 + 8) * box.height / 400;
  };
  // Each pixel of a snapshot at the middle of its place in the window; the
  // blinking cursor may differ, in one cell only. The window gets a few
  // seconds to show it (a loaded machine is slow to start and to answer).
  Image root;
  auto cellsDiffering = [&](const Image& screen) {
    std::set<std::pair<int, int>> differing;
    for (int attempt = 0; attempt < 40; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (!ParsePpm(X("xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255"), root) || root.width < wx + ww ||
          root.height < wy + wh)
        continue;
      differing.clear();
      for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
          const int px = wx + box.x + (2 * x + 1) * box.width / (2 * screen.width);
          const int py = wy + box.y + (2 * y + 1) * box.height / (2 * screen.height);
          if (root.At(px, py) != screen.At(x, y)) differing.insert({y / 16, x / 9});
        }
      if (differing.size() <= 1) break;
    }
    return differing.size();
  };
  ASSERT_LE(cellsDiffering(wantPrompt), 1u) << "the path prompt";
  X("xdotool key --window " + window + " Return");
  ASSERT_LE(cellsDiffering(wantMenu), 1u) << "the drive menu";
  // Longer than a double click after the menu came, so that the first click
  // of the two is not taken as the second of a double click begun at entry.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  int cx, cy;
  at(11, 33, cx, cy);
  // A double click as a hand gives it: each press held a little.
  X("xdotool mousemove --window " + window + " " + std::to_string(cx) + " " + std::to_string(cy) +
    " mousedown 1 sleep 0.12 mouseup 1 sleep 0.1 mousedown 1 sleep 0.12 mouseup 1");
  const size_t differing = cellsDiffering(want);
  if (differing > 1) {
    WritePng(::testing::TempDir() + "window-smoke-want.png", want, error);
    WritePng(::testing::TempDir() + "window-smoke-got.png", root, error);
    ADD_FAILURE() << differing << " cells of the tree's screen differ";
  }
  // Letterboxed in black.
  EXPECT_EQ(root.At(wx + box.x / 2, wy + wh / 2), 0u);

  // Closing the window (SDL turns SIGTERM into the same quit event) ends the run with status 0.
  kill(program_, SIGTERM);
  int status = -1;
  for (int i = 0; i < 100 && waitpid(program_, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  program_ = 0;
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace frontend
