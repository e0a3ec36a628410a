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
#include <regex>
#include <string>
#include <thread>

#include "frontend/terminal/term_demo.h"
#include "frontend/terminal/terminal_host.h"

namespace frontend {
namespace {

// When started as the program under test, run the demo in the terminal and end.
const bool kRunAsDemo = [] {
  const char* mode = std::getenv("PICBROWSE_TERM_DEMO");
  if (!mode) return false;
  Options options;
  if (const char* graphics = std::getenv("PICBROWSE_TERM_GRAPHICS")) options.graphics = graphics;
  const bool picture = std::string(mode) == "picture";
  std::exit(RunInTerminal(options, {.program = [picture](machine::Pc& pc) { return demo::Run(pc, picture); }}));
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
  // The end of a pane's command: it stays, showing what it showed last,
  // until the server goes.
  std::string Stay() const { return "; " + Tmux("wait-for never"); }
  std::string Capture(bool colours) const {
    return Shell(Tmux(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t smoke"));
  }
  // Waits until the pane shows the text; false after a few seconds.
  bool WaitFor(const std::string& text) const {
    return Until([&] { return Capture(false).find(text) != std::string::npos; });
  }
  // Waits until the pane no longer shows the text; false after a few seconds.
  bool WaitForGone(const std::string& text) const {
    return Until([&] { return Capture(false).find(text) == std::string::npos; });
  }
  // Waits until the pane, with its colours, shows the text or no longer does.
  bool WaitForColoured(const std::string& text, bool shown) const {
    return Until([&] { return (Capture(true).find(text) != std::string::npos) == shown; });
  }
  // Looks again every 20 ms until the state is there; false after 5 s.
  template <typename State>
  static bool Until(State state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!state()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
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
  static std::string Self() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    return self;
  }
  static std::string Demo(const std::string& env = "") {
    return "env COLORTERM=truecolor PICBROWSE_TERM_DEMO=1 " + env + " " + Self();
  }
  // Starts the program in a 100 x 30 pane, where the 80 x 25 page stands at
  // column 11, row 3, and waits for its first screen.
  void StartProgram(const std::string& env = "") {
    Shell(Tmux("new-session -d -x 100 -y 30 -s smoke '" + Demo(env) + "; echo status=$?" + Stay() + "'"));
    ASSERT_TRUE(WaitFor("picbrowse terminal check")) << Capture(false);
  }
  // The pane's raw output from now on, into a file.
  std::string LogPane() {
    const std::string log = "/tmp/" + socket_ + ".log";
    std::remove(log.c_str());
    Shell(Tmux("pipe-pane -o -t smoke 'cat >> " + log + "'"));
    // A pane whose command waits for the log to be there goes on.
    Shell(Tmux("wait-for -S logged"));
    return log;
  }
  static std::string Slurp(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }
  // The real program on the demo drive, in its file list of C:\GALLERY;
  // false when the program or the drive is not built.
  bool StartInGallery() {
    const std::string binary = Browser();
    const std::string self = Self();
    const std::string demo = self.substr(0, self.rfind('/')) + "/demo";
    if (binary.empty() || access((demo + "/GALLERY").c_str(), R_OK) != 0) return false;
    Shell(Tmux("new-session -d -x 100 -y 30 -s smoke 'env COLORTERM=truecolor " + binary + " --drive C=" + demo +
               "; echo status=$?" + Stay() + "'"));
    EXPECT_TRUE(WaitFor("Enter a drive and path")) << Capture(false);
    Shell(Tmux("send-keys -t smoke 'C:\\GALLERY' Enter"));
    EXPECT_TRUE(WaitFor("PIC069.GIF")) << Capture(false);
    return true;
  }
  // Waits until the file list's highlight (green on blue) stands on the name.
  bool WaitForHighlight(const std::string& name) const { return WaitForColoured("48;2;0;0;170m" + name, true); }
  // The real program next to this test, or empty when it is not built.
  static std::string Browser() {
    const std::string self = Self();
    const std::string binary = self.substr(0, self.rfind('/')) + "/picbrowse";
    return access(binary.c_str(), X_OK) == 0 ? binary : "";
  }
  std::string RestoredFlags() const {
    // Main screen, no mouse reporting of any kind, cursor shown.
    return Shell(
        Tmux("display-message -p -t smoke '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} "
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
  const std::string binary = Browser();
  if (binary.empty()) GTEST_SKIP() << "no picbrowse beside the tests";
  char folder[] = "/tmp/picbrowse-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Shell(std::string("mkdir -p ") + folder + "/PICS");
  const std::string program = "env COLORTERM=truecolor " + binary + " --drive C=" + folder + " --label C=SMOKE";
  Shell(Tmux("new-session -d -x 100 -y 30 -s smoke '" + program + "; echo status=$?" + Stay() + "'"));
  ASSERT_TRUE(WaitFor("Enter a drive and path")) << Capture(false);
  const std::string plain = Capture(false);
  // The page stands at column 11, row 3 of the pane; the text at page row 12, column 10.
  EXPECT_EQ(Line(plain, 13).find("Enter a drive and path (ie. C:\\GRAPHICS\\GIF) or press enter."), 19u + 2)
      << plain;  // the frame's │ before it is 3 bytes
  // Rows 1 to 24 are red (AA0000) on cyan (00AAAA); the window bright white on red.
  const std::string coloured = Capture(true);
  EXPECT_NE(Line(coloured, 2).find("48;2;0;170;170"), std::string::npos) << Line(coloured, 2);
  EXPECT_NE(Line(coloured, 13).find("38;2;255;255;255"), std::string::npos) << Line(coloured, 13);

  Shell(Tmux("send-keys -t smoke Enter"));
  ASSERT_TRUE(WaitFor("Select a drive and press enter")) << Capture(false);
  EXPECT_NE(Capture(false).find(" C:  SMOKE"), std::string::npos) << Capture(false);
  // A click on the C: entry (page row 11, column 33: pane row 13, column 43)
  // moves the bar (white on blue) there; Enter then opens the drive under the bar.
  const std::string barOnA = "48;2;0;0;170m A:";
  ASSERT_TRUE(WaitForColoured(barOnA, true)) << Capture(true);
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 30 3b 34 33 3b 31 33 4d"));
  ASSERT_TRUE(WaitForColoured(barOnA, false)) << Capture(true);
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 30 3b 34 33 3b 31 33 6d"));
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

// urxvt's motion without a button (button bits 0) moves the pointer and
// presses nothing; xterm's and tmux's (bits 3) the same; keys still work.
TEST_F(TmuxSmoke, MotionWithoutAButtonPressesNothing) {
  StartProgram();
  if (HasFatalFailure()) return;
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 33 32 3b 32 31 3b 38 4d"));  // urxvt: ESC [ < 32 ; 21 ; 8 M
  EXPECT_TRUE(WaitFor("mouse 80,40 b0")) << Capture(false);
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 33 35 3b 32 32 3b 38 4d"));  // xterm, tmux: 35
  EXPECT_TRUE(WaitFor("mouse 88,40 b0")) << Capture(false);
  Shell(Tmux("send-keys -t smoke x"));
  EXPECT_TRUE(WaitFor("key 2D78")) << Capture(false);
  Shell(Tmux("send-keys -t smoke Escape"));
  EXPECT_TRUE(WaitFor("status=0")) << Capture(false);
}

// In the C locale not one byte above 7Fh reaches the terminal: the frame,
// the box and block characters (through the line-drawing set) and the
// code page's glyphs (as ASCII), and a picture as character art.
TEST_F(TmuxSmoke, AsciiLocaleGetsNoByteAbove7F) {
  Shell(Tmux("new-session -d -x 100 -y 30 -s smoke '" + Tmux("wait-for logged; ") +
             Demo("LC_ALL=C PICBROWSE_TERM_GRAPHICS=symbols") + "; echo status=$?" + Stay() + "'"));
  const std::string log = LogPane();
  ASSERT_TRUE(WaitFor("picbrowse terminal check")) << Capture(false);
  Shell(Tmux("send-keys -t smoke g"));
  ASSERT_TRUE(WaitForGone("picbrowse terminal check")) << Capture(false);  // the picture
  Shell(Tmux("send-keys -t smoke Space"));
  ASSERT_TRUE(WaitFor("picbrowse terminal check")) << Capture(false);
  // The shadow row of 0xB0 comes out through the line-drawing set; the
  // control glyphs on row 25 as ASCII.
  EXPECT_NE(Capture(false).find("<[31m raw bytes stay text *"), std::string::npos) << Capture(false);
  Shell(Tmux("send-keys -t smoke Escape"));
  ASSERT_TRUE(WaitFor("status=0")) << Capture(false);
  const std::string raw = Slurp(log);
  std::remove(log.c_str());
  EXPECT_GT(raw.size(), 4000u);
  EXPECT_TRUE(raw.find("\x1b(0") != std::string::npos || raw.find('\x0e') != std::string::npos);  // smacs
  size_t high = 0;
  for (char c : raw) high += uint8_t(c) > 0x7F;
  EXPECT_EQ(high, 0u);
}

// TERM=dumb and TERM unset: one line, status 2, not one escape sequence.
TEST_F(TmuxSmoke, DumbTerminalRefusedCleanly) {
  const std::string run = " PICBROWSE_TERM_DEMO=1 " + Self() + "; echo status=$?; ";
  Shell(Tmux("new-session -d -x 100 -y 30 -s smoke '" + Tmux("wait-for logged; ") + "env TERM=dumb" + run +
             "env -u TERM" + run + "echo done" + Stay() + "'"));
  const std::string log = LogPane();
  ASSERT_TRUE(WaitFor("done")) << Capture(false);
  const std::string screen = Capture(false);
  EXPECT_NE(screen.find("picbrowse: needs a terminal that can place the cursor (such as xterm); TERM=dumb cannot\n"
                        "status=2\n"
                        "picbrowse: needs a terminal that can place the cursor (such as xterm); TERM is not set\n"
                        "status=2\n"),
            std::string::npos)
      << screen;
  const std::string raw = Slurp(log);
  std::remove(log.c_str());
  EXPECT_EQ(raw.find('\x1b'), std::string::npos);
}

// Ten Downs typed at once in the file list cost about one frame, not ten.
TEST_F(TmuxSmoke, TypedAheadKeysCostOneFrame) {
  if (!StartInGallery()) GTEST_SKIP() << "no picbrowse or demo drive beside the tests";
  if (HasFailure()) return;
  // The bytes from the keys until the log holds the frame that shows the
  // highlight on the name (the name comes last in it, as the lowest row
  // that changed).
  auto bytesFor = [&](int downs, const std::string& highlighted) {
    const std::string log = LogPane();
    std::string keys;
    for (int i = 0; i < downs; ++i) keys += " Down";
    Shell(Tmux("send-keys -t smoke" + keys));
    EXPECT_TRUE(WaitForHighlight(highlighted)) << Capture(false);
    EXPECT_TRUE(Until([&] { return Slurp(log).find(highlighted) != std::string::npos; }));
    Shell(Tmux("pipe-pane -t smoke"));
    const size_t size = Slurp(log).size();
    std::remove(log.c_str());
    return size;
  };
  const size_t one = bytesFor(1, "PIC001.GIF"), ten = bytesFor(10, "PIC011.PCX");
  EXPECT_GT(one, 0u);
  EXPECT_LE(ten, 2 * one) << "one Down: " << one << " bytes, ten: " << ten;
  Shell(Tmux("send-keys -t smoke Escape"));
  EXPECT_TRUE(WaitFor("status=0")) << Capture(false);
}

// Ctrl+Z in an interactive shell: the shell's prompt on the main screen;
// fg: the screen back whole and keys working; Ctrl+C: status 0.
TEST_F(TmuxSmoke, SuspendResumeAndCtrlC) {
  Shell(Tmux("new-session -d -x 100 -y 30 -s smoke 'env PS1=prompt\\$\\  bash --norc --noprofile -i'"));
  ASSERT_TRUE(WaitFor("prompt$")) << Capture(false);
  Shell(Tmux("send-keys -t smoke '" + Demo() + "' Enter"));
  ASSERT_TRUE(WaitFor("picbrowse terminal check")) << Capture(false);
  Shell(Tmux("send-keys -t smoke C-z"));
  ASSERT_TRUE(WaitFor("Stopped")) << Capture(false);
  EXPECT_EQ(RestoredFlags(), "0 0 0 0 1\n");
  Shell(Tmux("send-keys -t smoke 'clear; fg' Enter"));
  ASSERT_TRUE(WaitFor("picbrowse terminal check")) << Capture(false);
  EXPECT_NE(Line(Capture(false), 2).find("picbrowse terminal check"), std::string::npos) << Capture(false);
  Shell(Tmux("send-keys -t smoke x"));
  EXPECT_TRUE(WaitFor("key 2D78")) << Capture(false);
  Shell(Tmux("send-keys -t smoke C-c"));
  ASSERT_TRUE(WaitFor("prompt$")) << Capture(false);
  Shell(Tmux("send-keys -t smoke 'echo status=$?' Enter"));
  EXPECT_TRUE(WaitFor("status=0")) << Capture(false);
  EXPECT_EQ(RestoredFlags(), "0 0 0 0 1\n");
}

// Ctrl+Z with the program under a parent that waits for it, as make and
// sh -c do: the whole job stops, so the shell's prompt comes back; fg brings
// the program back whole, keys working, and the parent goes on after it.
TEST_F(TmuxSmoke, SuspendUnderAParentThatWaits) {
  const std::string makefile = "/tmp/" + socket_ + ".mk";
  if (FILE* f = std::fopen(makefile.c_str(), "w")) {
    std::fprintf(f, "run:\n\t@%s; echo after=$$?\n", Demo().c_str());
    std::fclose(f);
  }
  const std::string wrappers[] = {"make -s -f " + makefile, "sh -c '" + Demo() + "; echo after=$?'"};
  Shell(Tmux("new-session -d -x 100 -y 30 -s smoke 'env PS1=prompt\\$\\  bash --norc --noprofile -i'"));
  ASSERT_TRUE(WaitFor("prompt$")) << Capture(false);
  for (const std::string& wrapper : wrappers) {
    SCOPED_TRACE(wrapper);
    Shell(Tmux("send-keys -t smoke clear Enter"));
    ASSERT_TRUE(WaitForGone("after=0")) << Capture(false);
    Shell(Tmux("send-keys -t smoke -l \"" + wrapper + "\""));
    Shell(Tmux("send-keys -t smoke Enter"));
    ASSERT_TRUE(WaitFor("picbrowse terminal check")) << Capture(false);
    Shell(Tmux("send-keys -t smoke C-z"));
    ASSERT_TRUE(WaitFor("Stopped")) << Capture(false);
    EXPECT_EQ(RestoredFlags(), "0 0 0 0 1\n");
    Shell(Tmux("send-keys -t smoke 'clear; fg' Enter"));
    ASSERT_TRUE(WaitFor("picbrowse terminal check")) << Capture(false);
    Shell(Tmux("send-keys -t smoke x"));
    EXPECT_TRUE(WaitFor("key 2D78")) << Capture(false);
    Shell(Tmux("send-keys -t smoke Escape"));
    EXPECT_TRUE(WaitFor("after=0")) << Capture(false);
    EXPECT_TRUE(WaitFor("prompt$")) << Capture(false);
    EXPECT_EQ(RestoredFlags(), "0 0 0 0 1\n");
  }
  std::remove(makefile.c_str());
}

// TERM=vt100, no colours: the path prompt's input field and the drive
// menu's highlight bar in reverse, the other entries not.
TEST_F(TmuxSmoke, TheHighlightOnAMonochromeTerminal) {
  const std::string binary = Browser();
  if (binary.empty()) GTEST_SKIP() << "no picbrowse beside the tests";
  char folder[] = "/tmp/picbrowse-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Shell(Tmux("new-session -d -x 100 -y 30 -s smoke 'env TERM=vt100 " + binary + " --drive C=" + folder +
             " --label C=MONO; echo status=$?" + Stay() + "'"));
  ASSERT_TRUE(WaitFor("Enter a drive and path")) << Capture(false);
  const std::string reversed = "\x1b\\[([0-9;]*;)?7m(\x1b\\[[0-9;]*m)*";
  // The field: page row 15, 51 blanks from column 14 (pane row 17).
  const std::string field = Line(Capture(true), 16);
  EXPECT_TRUE(std::regex_search(field, std::regex(reversed + " {51}"))) << field;
  Shell(Tmux("send-keys -t smoke Enter"));
  ASSERT_TRUE(WaitFor("Select a drive and press enter")) << Capture(false);
  const std::string menu = Capture(true);
  EXPECT_TRUE(std::regex_search(menu, std::regex(reversed + " A: "))) << menu;
  EXPECT_FALSE(std::regex_search(menu, std::regex(reversed + " C:  MONO"))) << menu;
  EXPECT_NE(Capture(false).find(" C:  MONO"), std::string::npos);
  Shell(Tmux("send-keys -t smoke Escape"));
  EXPECT_TRUE(WaitFor("status=0")) << Capture(false);
  Shell(std::string("rm -rf ") + folder);
}

// The wheel in the file list: three lines a notch, down and back up.
TEST_F(TmuxSmoke, WheelScrollsTheFileList) {
  if (!StartInGallery()) GTEST_SKIP() << "no picbrowse or demo drive beside the tests";
  if (HasFailure()) return;
  ASSERT_TRUE(WaitForHighlight("PIC000.GIF"));
  Shell(Tmux("send-keys -t smoke -H 1b 5b 3c 36 35 3b 32 30 3b 31 32 4d"));  // wheel down at (20, 12)
  EXPECT_TRUE(WaitForHighlight("PIC003.PCX")) << Capture(false);
  Shell(
      Tmux("send-keys -t smoke -H 1b 5b 3c 36 35 3b 32 30 3b 31 32 4d 1b 5b 3c 36 34 3b 32 30 3b 31 32 4d "
           "1b 5b 3c 36 35 3b 32 30 3b 31 32 4d"));  // down, up, down
  EXPECT_TRUE(WaitForHighlight("PIC006.GIF")) << Capture(false);
  Shell(Tmux("send-keys -t smoke Escape"));
  EXPECT_TRUE(WaitFor("status=0")) << Capture(false);
}

}  // namespace
}  // namespace frontend
