// Runs a program in a detached tmux of a fixed size and checks what a user
// would see: the first screen at the right cells in the right colours, a key
// and a mouse report reaching the program, Esc ending it, the terminal restored.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/term_demo.h"

namespace frontend {
namespace {

// When started as the program under test, run the demo in the terminal and end.
const bool kRunAsDemo = [] {
  const char* mode = std::getenv("PICBROWSE_TERM_DEMO");
  if (!mode) return false;
  Options options;
  if (const char* graphics = std::getenv("PICBROWSE_TERM_GRAPHICS")) options.graphics = graphics;
  const bool picture = std::string(mode) == "picture";
  std::exit(RunInTerminal(options, [picture](machine::Pc& pc) { return demo::Run(pc, picture); }, machine::PcConfig{}));
}();

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class TmuxSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed: smoke test skipped";
    socket_ = "picbrowse-smoke-" + std::to_string(getpid());
    // The panes are UTF-8 whatever locale the run inherits (CI has none); a
    // test of another locale names it on the program's command line.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
  }
  void TearDown() override {
    if (!socket_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
  }
  std::string Tmux(const std::string& args) const { return "tmux -L " + socket_ + " -f /dev/null " + args; }
  std::string Capture(bool colours) const {
    return Shell(Tmux(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t smoke"));
  }
  // Waits until the pane shows the text; false after a few seconds.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 100; ++i) {
      if (Capture(false).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static std::string Line(const std::string& screen, int row) {  // 0-based
    size_t start = 0;
    for (int i = 0; i < row && start != std::string::npos; ++i) {
      start = screen.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return {};
    return screen.substr(start, screen.find('\n', start) - start);
  }
  // Starts the program in a 100 x 30 pane, where the 80 x 25 page stands at
  // column 11, row 3, and waits for its first screen.
  void StartProgram() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string program = std::string("env COLORTERM=truecolor PICBROWSE_TERM_DEMO=1 ") + self;
    Shell(Tmux("new-session -d -x 100 -y 30 -s smoke '" + program + "; echo status=$?; sleep 600'"));
    ASSERT_TRUE(WaitFor("picbrowse terminal check")) << Capture(false);
  }
  std::string RestoredFlags() const {
    // Main screen, no mouse reporting of any kind, cursor shown.
    return Shell(Tmux("display-message -p -t smoke '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} "
                      "#{mouse_button_flag} #{cursor_flag}'"));
  }
  std::string socket_;
};

TEST_F(TmuxSmoke, DemoInTmux) {
  StartProgram();
  if (HasFatalFailure()) return;
  const std::string plain = Capture(false);
  EXPECT_EQ(Line(plain, 2).find("picbrowse terminal check"), 11u) << plain;
  EXPECT_EQ(Line(plain, 5).substr(0, 10), std::string(10, ' '));
  // The control bytes on the page come out as their code page glyphs.
  EXPECT_NE(Line(plain, 26).find("←[31m raw bytes stay text •"), std::string::npos) << plain;
  const std::string coloured = Capture(true);
  // Yellow (FFFF55) on blue (0000AA), exactly.
  const std::string title = Line(coloured, 2);
  EXPECT_NE(title.find("38;2;255;255;85"), std::string::npos) << title;
  EXPECT_NE(title.find("48;2;0;0;170"), std::string::npos) << title;

  Shell(Tmux("send-keys -t smoke x"));
  EXPECT_TRUE(WaitFor("key 2D78")) << Capture(false);
  // An SGR press at terminal cell (21, 8): page column 11, row 6, then its release.
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 30 3b 32 31 3b 38 4d"));
  EXPECT_TRUE(WaitFor("mouse 80,40 b1")) << Capture(false);
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 30 3b 32 31 3b 38 6d"));
  EXPECT_TRUE(WaitFor("mouse 80,40 b0")) << Capture(false);

  Shell(Tmux("send-keys -t smoke Escape"));
  ASSERT_TRUE(WaitFor("status=0")) << Capture(false);
  EXPECT_EQ(RestoredFlags(), "0 0 0 0 1\n");
}

// The real program on a folder of its own: the path prompt in its colours, a
// key, a click in the drive menu, Esc back and Esc to quit.
TEST_F(TmuxSmoke, ProgramInTmux) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  const std::string binary = dir + "/picbrowse";
  if (access(binary.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << binary;
  char folder[] = "/tmp/picbrowse-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Shell(std::string("mkdir -p ") + folder + "/PICS");
  const std::string program = "env COLORTERM=truecolor " + binary + " --drive C=" + folder + " --label C=SMOKE";
  Shell(Tmux("new-session -d -x 100 -y 30 -s smoke '" + program + "; echo status=$?; sleep 600'"));
  ASSERT_TRUE(WaitFor("Enter a drive and path")) << Capture(false);
  const std::string plain = Capture(false);
  // The page stands at column 11, row 3 of the pane; the text at page row 12, column 10.
  EXPECT_EQ(Line(plain, 13).find("Enter a drive and path (ie. C:\\GRAPHICS\\GIF) or press enter."), 19u + 2) << plain;  // the frame's │ before it is 3 bytes
  // Rows 1 to 24 are red (AA0000) on cyan (00AAAA); the window bright white on red.
  const std::string coloured = Capture(true);
  EXPECT_NE(Line(coloured, 2).find("48;2;0;170;170"), std::string::npos) << Line(coloured, 2);
  EXPECT_NE(Line(coloured, 13).find("38;2;255;255;255"), std::string::npos) << Line(coloured, 13);

  Shell(Tmux("send-keys -t smoke Enter"));
  ASSERT_TRUE(WaitFor("Select a drive and press enter")) << Capture(false);
  EXPECT_NE(Capture(false).find(" C:  SMOKE"), std::string::npos) << Capture(false);
  // A click on the C: entry (page row 11, column 33: pane row 13, column 43)
  // moves the bar there; Enter then opens the drive under the bar.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 30 3b 34 33 3b 31 33 4d"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 30 3b 34 33 3b 31 33 6d"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Shell(Tmux("send-keys -t smoke Enter"));
  ASSERT_TRUE(WaitFor("Select a directory and press enter")) << Capture(false);
  EXPECT_NE(Capture(false).find("PICS"), std::string::npos) << Capture(false);

  Shell(Tmux("send-keys -t smoke Escape"));
  ASSERT_TRUE(WaitFor("Select a drive and press enter")) << Capture(false);
  Shell(Tmux("send-keys -t smoke Escape"));
  ASSERT_TRUE(WaitFor("status=0")) << Capture(false);
  EXPECT_EQ(RestoredFlags(), "0 0 0 0 1\n");
  Shell(std::string("rm -rf ") + folder);
}

TEST_F(TmuxSmoke, TerminalRestoredWhenKilled) {
  StartProgram();
  if (HasFatalFailure()) return;
  // The pane's shell runs the program as its one child.
  const std::string shellPid = Shell(Tmux("display-message -p -t smoke '#{pane_pid}'"));
  const std::string children = Shell("cat /proc/" + shellPid.substr(0, shellPid.find('\n')) + "/task/*/children");
  const int pid = std::atoi(children.c_str());
  ASSERT_GT(pid, 0) << children;
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitFor("status=143")) << Capture(false);
  EXPECT_EQ(RestoredFlags(), "0 0 0 0 1\n");
}

}  // namespace
}  // namespace frontend
