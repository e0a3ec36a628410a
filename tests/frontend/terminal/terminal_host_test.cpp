// The host's input delivery, fed through a pipe in place of the terminal.
#include "frontend/terminal/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "screen_model.h"

namespace frontend {
namespace {

// A host whose terminal is a pipe for input and one for output.
struct PipedHost {
  std::vector<std::string> vars;
  std::vector<char*> env;
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  std::unique_ptr<TerminalHost> hostPtr;
  TerminalHost& host;
  machine::Pc pc;
  bool started = false;

  explicit PipedHost(std::vector<std::string> environment = {"TERM=xterm-256color"}, bool start = true)
      : vars(std::move(environment)), hostPtr(Make()), host(*hostPtr), pc(machine::PcConfig{}, host) {
    if (!start) return;
    std::string error;
    started = host.Start(error);
    EXPECT_TRUE(started) << error;
  }
  std::unique_ptr<TerminalHost> Make() {
    for (auto& v : vars) env.push_back(v.data());
    env.push_back(nullptr);
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    TerminalConfig c;
    c.inFd = in[0];
    c.outFd = out[1];
    c.env = env.data();
    c.handleSignals = false;
    return std::make_unique<TerminalHost>(c);
  }
  ~PipedHost() {
    host.Stop();
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(in[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // What the host wrote since the last call.
  std::string Written() {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    return got;
  }
  void PutText(int row, int column, const std::string& text, uint8_t attr) {  // 1-based
    for (size_t i = 0; i < text.size(); ++i) {
      const uint16_t off = uint16_t(((row - 1) * 80 + column - 1 + int(i)) * 2);
      pc.memory.Write8(0xB800, off, uint8_t(text[i]));
      pc.memory.Write8(0xB800, uint16_t(off + 1), attr);
    }
  }
};

TEST(TerminalHost, PressAndReleaseReachTheProgramAsSeparateStates) {
  PipedHost t;
  t.pc.mouse.Show();
  // Press and release at terminal cell (5, 5) in one read: driver units 32, 32.
  t.Type("\x1b[<0;5;5M\x1b[<0;5;5m");
  t.host.Idle(t.pc);
  auto s = t.pc.mouse.GetState();
  EXPECT_EQ(s.buttons, 1);
  EXPECT_EQ(s.x, 32);
  EXPECT_EQ(s.y, 32);
  t.host.Idle(t.pc);
  EXPECT_EQ(t.pc.mouse.GetState().buttons, 0);
}

TEST(TerminalHost, ProgramNotReadingTheMouseGetsTheNextStateAfterTwoIdles) {
  PipedHost t;
  t.Type("\x1b[<2;1;1M\x1b[<2;1;1m");
  t.host.Idle(t.pc);
  EXPECT_EQ(t.pc.mouse.Buttons(), 2);
  t.host.Idle(t.pc);
  EXPECT_EQ(t.pc.mouse.Buttons(), 2);
  t.host.Idle(t.pc);
  EXPECT_EQ(t.pc.mouse.Buttons(), 0);
}

TEST(TerminalHost, KeysWaitWhenTheBiosBufferIsFull) {
  PipedHost t;
  t.Type(std::string(20, 'k') + "\x1b");
  t.host.Idle(t.pc);
  EXPECT_EQ(t.pc.keyboard.Count(), 15);  // 16 slots, one always free
  int got = 0;
  while (auto k = t.pc.keyboard.Pop()) {
    ++got;
    if (t.pc.keyboard.Empty()) t.host.Idle(t.pc);
    if (got == 20) {
      EXPECT_EQ(k->Word(), 0x256B);
    }
    if (got == 21) {
      EXPECT_EQ(k->Word(), 0x011B);  // Esc alone, at the end of the input
    }
  }
  EXPECT_EQ(got, 21);
}

TEST(TerminalHost, SleepReturnsByTheTick) {
  PipedHost t;
  const uint32_t target = t.host.Ticks() + 2;
  while (t.host.Ticks() < target) t.host.Sleep(t.pc, target);
  EXPECT_GE(t.host.Ticks(), target);
}

bool HasByteAbove7F(const std::string& bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) > 0x7F; });
}

// A frame box (single and double lines), a shadow and a code page letter.
void DrawBoxes(PipedHost& t) { t.PutText(2, 2, "\xDA\xC4\xBF \xC9\xCD\xBB \xB0\xB0 caf\x82 \xDB", 0x4F); }

TEST(TerminalHost, TerminalsThatCannotPlaceTheCursorAreRefusedBeforeAnyByte) {
  struct {
    std::vector<std::string> env;
    bool refused;
  } cases[] = {
      {{}, true},
      {{"TERM="}, true},
      {{"TERM=dumb"}, true},
      {{"TERM=xterm"}, false},
      {{"TERM=vt100"}, false},
      {{"TERM=linux"}, false},
      {{"TERM=no-such-terminal"}, false},  // no entry: taken as ANSI
  };
  for (auto& c : cases) {
    PipedHost t(c.env, false);
    std::string error;
    EXPECT_EQ(t.host.Start(error), !c.refused) << (c.env.empty() ? "no TERM" : c.env[0]);
    if (c.refused) {
      EXPECT_NE(error.find("needs a terminal that can place the cursor"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      EXPECT_EQ(t.Written(), "");
    }
  }
}

// What a frame looks like on terminals of each kind.
TEST(TerminalHost, FramesInTheColoursAndCharactersTheTerminalHas) {
  struct {
    std::vector<std::string> env;
    std::string want, absent;  // regular expressions
  } cases[] = {
      // 16 colours, UTF-8: the boxes as Unicode (the colours set whole, or
      // changed from those of the cell before).
      {{"TERM=xterm-256color", "LANG=C.UTF-8"}, "\x1b\\[(0;)?97;41m\xE2\x94\x8C\xE2\x94\x80", "\x1b\\(0"},
      // No colours: the white on red strip, set apart from the black page by
      // its background alone, in reverse; no colour parameters at all.
      {{"TERM=vt100", "LANG=C.UTF-8"}, "\x1b\\[0;7m\xE2\x94\x8C", "\x1b\\[[0-9;]*[34][0-7][;m]"},
      // 8 colours with bold for bright foregrounds.
      {{"TERM=linux", "LANG=C.UTF-8"}, "\x1b\\[(0;)?1;(37;)?41m", "\x1b\\[[0-9;]*9[0-7][;m]"},
      // ASCII: boxes through the line-drawing set, the rest in ASCII.
      {{"TERM=xterm-256color", "LC_ALL=C"}, "\x1b\\(0lqk\x1b\\(B \x1b\\(0lqk\x1b\\(B \x1b\\(0aa\x1b\\(B cafe #", ""},
      // vt100's line-drawing set is G1 (SO, SI), made ready once at the start.
      {{"TERM=vt100", "LC_ALL=C"}, "\x1b\\(B\x1b\\)0[^]*\x0elqk\x0f \x0elqk\x0f", ""},
      // Latin-1: é as one byte.
      {{"TERM=xterm-256color", "LC_ALL=en_US.ISO-8859-1"}, "caf\xE9", ""},
  };
  for (auto& c : cases) {
    PipedHost t(c.env);
    DrawBoxes(t);
    t.host.Present(t.pc);
    const std::string out = t.Written();
    EXPECT_TRUE(std::regex_search(out, std::regex(c.want))) << c.env[0] << " " << c.env[1];
    if (!c.absent.empty()) {
      EXPECT_FALSE(std::regex_search(out, std::regex(c.absent))) << c.env[0];
    }
    if (c.env[1] == "LC_ALL=C") {
      EXPECT_FALSE(HasByteAbove7F(out));
    }
  }
}

// Runs of blanks go as erases and runs of one character as REP where the
// terminfo entry has bce, ech and rep, and not inside tmux or screen, whose
// own screens stand between (their entries have neither).
TEST(TerminalHost, ErasesAndRepeatsWhereTheTerminalHasThem) {
  struct {
    std::vector<std::string> env;
    bool shortened;
  } cases[] = {
      {{"TERM=xterm-256color", "LANG=C.UTF-8"}, true},
      {{"TERM=xterm-256color", "LANG=C.UTF-8", "TMUX=/tmp/tmux-0/default,1,0"}, false},
      {{"TERM=xterm-256color", "LANG=C.UTF-8", "STY=1.pts-0.host"}, false},
      {{"TERM=screen-256color", "LANG=C.UTF-8"}, false},
      {{"TERM=vt100", "LANG=C.UTF-8"}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.env.back());
    PipedHost t(c.env);
    t.PutText(3, 1, std::string(80, ' '), 0x17);
    t.PutText(4, 1, std::string(20, '\xC4'), 0x1F);
    t.host.Present(t.pc);
    const std::string out = t.Written();
    EXPECT_EQ(out.find("\x1b[80X") != std::string::npos, c.shortened);
    EXPECT_EQ(out.find("\xE2\x94\x80\x1b[19b") != std::string::npos, c.shortened);
  }
}

TEST(TerminalHost, LinuxConsoleGetsNoAnyMotionReports) {
  {
    PipedHost linux({"TERM=linux"});
    const std::string session = linux.Written();
    EXPECT_NE(session.find("\x1b[?1002h"), std::string::npos);
    EXPECT_EQ(session.find("\x1b[?1003h"), std::string::npos);
  }
  PipedHost xterm({"TERM=xterm-256color"});
  EXPECT_NE(xterm.Written().find("\x1b[?1003h"), std::string::npos);
}

// TERM=xterm names 8 colours; an xterm's own answers say 256.
TEST(TerminalHost, AnEightColourXtermThatAnswersAsAModernOneGets256) {
  for (std::string answer : {"\x1bP>|XTerm(388)\x1b\\", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}) {
    PipedHost t({"TERM=xterm"});
    EXPECT_EQ(t.host.Depth(), ColourDepth::kEight);
    t.PutText(1, 1, "x", 0x1E);
    t.Type(answer);
    t.host.Idle(t.pc);
    t.Written();
    t.host.Present(t.pc);
    EXPECT_EQ(t.host.Depth(), ColourDepth::kSixteen);
    EXPECT_NE(t.Written().find("93;44"), std::string::npos);  // bright yellow as itself, not bold
  }
  // An old terminal's answer (VT100 with options) changes nothing.
  PipedHost old({"TERM=xterm"});
  old.Type("\x1b[?1;2c");
  old.host.Idle(old.pc);
  EXPECT_EQ(old.host.Depth(), ColourDepth::kEight);
}

// DECSCUSR only where understood: not from a description without Ss until
// the terminal names itself; the shape then follows the BIOS cursor.
TEST(TerminalHost, CursorShapesWhereUnderstood) {
  PipedHost t({"TERM=screen-256color"});
  t.pc.video.SetCursorPosition(0, 3, 3);
  t.host.Present(t.pc);
  std::string out = t.Written();
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(out.find(" q"), std::string::npos);
  t.Type("\x1bP>|XTerm(388)\x1b\\");
  t.host.Idle(t.pc);
  t.pc.video.SetCursorShape(0, 7);  // the insert shape: a block
  t.host.Present(t.pc);
  EXPECT_NE(t.Written().find("\x1b[1 q"), std::string::npos);
  t.pc.video.SetCursorShape(6, 7);
  t.host.Present(t.pc);
  EXPECT_NE(t.Written().find("\x1b[3 q"), std::string::npos);
  t.host.Stop();
  EXPECT_NE(t.Written().find("\x1b[0 q"), std::string::npos);  // the terminal's own shape back
}

TEST(TerminalHost, TheKittyDeleteGoesOnlyToATerminalThatShowedKittyImages) {
  {
    PipedHost t({"TERM=screen-256color", "TMUX=/tmp/x"});
    t.host.Present(t.pc);
    t.host.Stop();
    const std::string out = t.Written();
    EXPECT_EQ(out.find("_Ga=d"), std::string::npos);
    EXPECT_EQ(out.find(" q"), std::string::npos);
  }
  char term[] = "TERM=xterm-kitty";
  char* env[] = {term, nullptr};
  TerminalConfig c;
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  c.inFd = in[0], c.outFd = out[1], c.env = env, c.handleSignals = false, c.graphics = "kitty";
  {
    TerminalHost host(c);
    machine::Pc pc(machine::PcConfig{}, host);
    std::string error;
    ASSERT_TRUE(host.Start(error));
    machine::GraphicsModeInfo info;
    info.kitMode = 19, info.biosMode = 0x13, info.width = 32, info.height = 20, info.colours = 256;
    pc.video.SetGraphicsMode(info);
    host.Present(pc);
    host.Stop();
  }
  std::string written(1 << 16, 0);
  written.resize(size_t(std::max<ssize_t>(0, read(out[0], written.data(), written.size()))));
  EXPECT_NE(written.find("a=T,f=24,o=z"), std::string::npos);
  EXPECT_NE(written.find("\x1b_Ga=d\x1b\\", written.find("a=T,f=24")), std::string::npos);  // on the way out
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

// urxvt reports motion without a button with button bits 0 (left), and
// after a wheel notch with the wheel's bits (97): no scrolling.
TEST(TerminalHost, MotionReportsOfEveryTerminalLeaveTheButtonsUp) {
  for (std::string motion :
       {"\x1b[<32;9;9M", "\x1b[<35;9;9M", "\x1b[M\x40\x29\x29", "\x1b[M\x43\x29\x29", "\x1b[<97;9;9M"}) {
    PipedHost t;
    t.pc.mouse.SetHorizontalRange(0, 632);  // a list, where the wheel gives arrow keys
    t.Type(motion);
    t.host.Idle(t.pc);
    const auto s = t.pc.mouse.GetState();
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.x, 64);
    // Keys still reach the program.
    t.Type("x");
    t.host.Idle(t.pc);
    EXPECT_EQ(t.pc.keyboard.Count(), 1);
  }
}

TEST(TerminalHost, TheWheelTurnsIntoArrowKeys) {
  PipedHost t;
  t.host.Idle(t.pc);
  t.pc.mouse.SetHorizontalRange(72, 592);  // a list
  t.Type("\x1b[<65;20;10M\x1b[<64;20;10M\x1b[<64;20;10M");
  t.host.Idle(t.pc);
  std::vector<uint16_t> keys;
  while (auto k = t.pc.keyboard.Pop()) keys.push_back(k->Word());
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x5000, 0x5000, 0x5000, 0x4800, 0x4800, 0x4800, 0x4800, 0x4800, 0x4800}));
}

TEST(TerminalHost, CtrlCEndsTheProgram) {
  PipedHost t;
  t.Type("a\x03");
  EXPECT_THROW(t.host.Idle(t.pc), ProgramInterrupted);
}

// Ten Downs typed at once: the program takes them all, then one frame shows
// the result. Ten frames would cost ten times one.
TEST(TerminalHost, TypedAheadKeysCostOneFrame) {
  auto bytesFor = [](int downs) {
    PipedHost t;
    int bar = 0;
    auto draw = [&] {
      for (int i = 0; i < 12; ++i)
        t.PutText(3 + i, 5, "  ITEM" + std::to_string(10 + i) + "  ", i == bar ? 0x1A : 0x47);
    };
    draw();
    t.host.Present(t.pc);
    t.Written();
    std::string keys;
    for (int i = 0; i < downs; ++i) keys += "\x1b[B";
    t.Type(keys);
    // A picker's loop: keys while there are any, then an idle.
    for (int idle = 0; idle < 6; ++idle) {
      while (auto k = t.pc.TestKey()) {
        t.pc.keyboard.Pop();
        ++bar;
        draw();
      }
      t.host.Idle(t.pc);
    }
    EXPECT_EQ(bar, downs);
    return t.Written().size();
  };
  const size_t one = bytesFor(1), ten = bytesFor(10);
  EXPECT_LE(ten, 2 * one) << "one Down " << one << " bytes, ten " << ten;
}

// A host on a pseudo terminal of the size given, typed at through a pipe;
// a thread reads the terminal's side with the reader given.
struct PtyHost {
  int master = -1, slave = -1;
  int in[2] = {-1, -1};
  std::vector<std::string> vars;
  std::vector<char*> envp;
  char** env = nullptr;
  std::unique_ptr<TerminalHost> host;
  std::unique_ptr<machine::Pc> pc;
  std::thread reader;

  PtyHost(winsize ws, const std::string& graphics, std::function<void(int master)> read,
          std::vector<std::string> environment = {"TERM=xterm-256color"},
          const std::function<void(TerminalConfig&)>& configure = {})
      : vars(std::move(environment)) {
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    env = envp.data();
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0 || pipe(in) != 0) std::abort();
    TerminalConfig c;
    c.inFd = in[0], c.outFd = slave, c.env = env, c.handleSignals = false, c.graphics = graphics;
    if (configure) configure(c);
    host = std::make_unique<TerminalHost>(c);
    pc = std::make_unique<machine::Pc>(machine::PcConfig{}, *host);
    std::string error;
    EXPECT_TRUE(host->Start(error)) << error;
    reader = std::thread(read, master);
  }
  void Type(const std::string& s) { ASSERT_EQ(write(in[1], s.data(), s.size()), ssize_t(s.size())); }
  // Gives the terminal back and closes it: the reader sees its end.
  void Close() {
    if (slave < 0) return;
    host->Stop();
    close(slave);
    slave = -1;
    reader.join();
  }
  ~PtyHost() {
    Close();
    for (int fd : {master, in[0], in[1]}) close(fd);
  }
};

// A terminal that takes everything at once.
void DrainTerminal(int master) {
  char buffer[4096];
  while (read(master, buffer, sizeof buffer) > 0) {
  }
}

// While the notice of a too small terminal stands, keys and clicks are dropped.
TEST(TerminalHost, InputIsDroppedWhileTheTerminalIsTooSmall) {
  winsize ws{};
  ws.ws_col = 60, ws.ws_row = 20;
  PtyHost t(ws, "auto", DrainTerminal);
  t.Type("abc\x1b[<0;5;5M");
  t.host->Idle(*t.pc);
  t.host->Idle(*t.pc);
  EXPECT_TRUE(t.pc->keyboard.Empty());
  EXPECT_EQ(t.pc->mouse.GetState().buttons, 0);
  // Made large enough, the terminal's input counts again.
  ws.ws_col = 100, ws.ws_row = 30;
  ioctl(t.master, TIOCSWINSZ, &ws);
  raise(SIGWINCH);  // as the terminal would send it to its foreground process
  t.host->Idle(*t.pc);
  t.Type("d");
  t.host->Idle(*t.pc);
  t.host->Idle(*t.pc);
  EXPECT_EQ(t.pc->keyboard.Count(), 1);
}

// The cell's pixels inside tmux: from the pane's pixel size, which tmux sets
// from its own terminal's, or from its answers; its stand-in of 16 x 32 (its
// terminal told it nothing) is no answer, and the common font's shape stays.
TEST(TerminalHost, TheCellSizeInsideTmux) {
  struct {
    std::vector<std::string> env;
    unsigned short xpixel, ypixel;  // of 100 x 29 cells
    std::string answers;
    int width, height;
  } cases[] = {
      {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0"}, 1200, 667, "", 12, 23},
      {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0"}, 1600, 928, "", 10, 22},
      {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0"}, 1600, 928, "\x1b[6;23;12t", 12, 23},
      {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0"}, 1600, 928, "\x1b[4;667;1200t", 12, 23},
      {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0"}, 0, 0, "\x1b[6;32;16t\x1b[4;928;1600t", 10, 22},
      {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0"}, 0, 0, "", 10, 22},
      // Outside tmux a terminal's 16 x 32 cells are its own.
      {{"TERM=xterm-256color"}, 1600, 928, "", 16, 32},
  };
  for (auto& c : cases) {
    winsize ws{};
    ws.ws_col = 100, ws.ws_row = 29, ws.ws_xpixel = c.xpixel, ws.ws_ypixel = c.ypixel;
    PtyHost t(ws, "symbols", DrainTerminal, c.env);
    t.Type(c.answers);
    t.host->Idle(*t.pc);
    const auto cell = t.host->CellSize();
    EXPECT_EQ(cell.width, c.width) << c.env.back() << " " << c.xpixel;
    EXPECT_EQ(cell.height, c.height) << c.env.back() << " " << c.xpixel;
  }
}

// A picture is shown at any size, so its key ends it even on a terminal too
// small for the page; back in text the notice stands and input is dropped.
TEST(TerminalHost, APictureOnATooSmallTerminalTakesItsKey) {
  winsize ws{};
  ws.ws_col = 60, ws.ws_row = 20;
  PtyHost t(ws, "symbols", DrainTerminal);
  machine::Pc& pc = *t.pc;
  t.host->Present(pc);  // the notice
  machine::GraphicsModeInfo info;
  info.kitMode = 19, info.biosMode = 0x13, info.width = 32, info.height = 20, info.colours = 256;
  pc.video.SetGraphicsMode(info);
  t.host->Present(pc);
  t.Type("q\x1b[<0;5;5M");
  t.host->Idle(pc);
  t.host->Idle(pc);
  ASSERT_EQ(pc.keyboard.Count(), 1);
  EXPECT_EQ(pc.keyboard.Pop()->character, 'q');
  EXPECT_EQ(pc.mouse.GetState().buttons, 1);
  t.Type("\x1b[<0;5;5m");
  t.host->Idle(pc);
  t.host->Idle(pc);
  pc.video.SetTextMode(3);
  t.host->Idle(pc);
  t.Type("x\x1b[<0;5;5M");
  t.host->Idle(pc);
  t.host->Idle(pc);
  EXPECT_TRUE(pc.keyboard.Empty());
  EXPECT_EQ(pc.mouse.GetState().buttons, 0);
}

// Whether the host has read all that was typed to it.
bool InputTaken(int inputFd) {
  int unread = 0;
  return ioctl(inputFd, FIONREAD, &unread) == 0 && unread == 0;
}

// A sixel picture over a link that stops stops at a key: the sequence is
// ended and no more of it goes out.
TEST(TerminalHost, APictureStopsAtAKey) {
  winsize ws{};
  ws.ws_col = 160, ws.ws_row = 50, ws.ws_xpixel = 1600, ws.ws_ypixel = 1000;
  std::string got;
  std::atomic<bool> keyed{false};
  std::atomic<int> typeTo{-1}, typedFrom{-1};
  // The terminal takes what comes and types a key after 60 KB; then its link
  // carries nothing until the host has read the key (or for 2 s, should the
  // host be in the middle of a piece that waits for room), so that the host
  // sees the key while it cannot write.
  PtyHost t(ws, "sixel", [&](int master) {
    char buffer[2048];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, size_t(n));
      if (got.size() > 60000 && !keyed.exchange(true)) {
        while (typeTo < 0) std::this_thread::yield();
        EXPECT_EQ(write(typeTo, "q", 1), 1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!InputTaken(typedFrom) && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      }
    }
  });
  typedFrom = t.in[0];
  typeTo = t.in[1];
  machine::Pc& pc = *t.pc;
  machine::GraphicsModeInfo info;
  info.kitMode = 19, info.biosMode = 0x13, info.width = 320, info.height = 200, info.colours = 256;
  pc.video.SetGraphicsMode(info);
  for (int i = 0; i < 256; ++i) pc.video.Palette()[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  for (size_t i = 0; i < pc.video.Pixels().size(); ++i) pc.video.Pixels()[i] = uint8_t(i * 2654435761u >> 24);
  pc.video.MarkGraphicsChanged();
  std::vector<uint8_t> rgb;
  pc.video.RenderRgb(rgb);
  const PictureBytes whole =
      PictureRenderer(t.env).Render({.protocol = PictureProtocol::kSixel,
                                     .colours = 256,
                                     .rgb = rgb.data(),
                                     .width = 320,
                                     .height = 200,
                                     .area = FitPicture(160, 50, 10, 20, true, kDefaultSixelLimit),
                                     .cellWidth = 10,
                                     .cellHeight = 20});
  t.host->Present(pc);
  EXPECT_TRUE(keyed);
  t.host->Idle(pc);  // the key reaches the program, no picture is drawn again meanwhile
  EXPECT_EQ(pc.keyboard.Count(), 1);
  t.Close();
  const size_t dcs = got.find("\x1bP");
  ASSERT_NE(dcs, std::string::npos);
  // Ended by ST, and far less than the whole picture went out.
  EXPECT_NE(got.find("\x1b\\", dcs), std::string::npos);
  EXPECT_LT(got.size(), whole.bytes.size() / 2) << "whole picture " << whole.bytes.size();
}

// A terminal on a link that carries 20 KB a second, simulated on the host's
// own thread through its pacing clock and wait: the link's clock stands
// still while the host writes (as if writing took no time), and whenever
// the host waits for an answer it moves on to the moment the link has
// carried the oldest status request, which is then answered. The host's
// choices hang on nothing but the bytes and that clock, so every run goes
// the same way. A key is typed with the first answer after 12 KB.
class SlowLink {
 public:
  using Clock = std::chrono::steady_clock;

  SlowLink(int answersTo, int answersFrom) : answersTo_(answersTo), answersFrom_(answersFrom) {}
  void Attach(const TerminalHost& host) { host_ = &host; }
  void Configure(TerminalConfig& c) {
    c.pacingClock = [this] { return Now(); };
    c.pacingPoll = [this](pollfd* fds, nfds_t count, int timeoutMs) { return Wait(fds, count, timeoutMs); };
  }
  // What the link had carried when the key was typed (0: not yet).
  uint64_t AtKey() const { return atKey_; }
  // Answers the requests still due, for the host's way out.
  void AnswerTheRest() {
    for (size_t i = 0; i < requests_.size(); ++i) Type("\x1b[0n");
    requests_.clear();
  }

 private:
  static constexpr std::chrono::nanoseconds kPerByte{25'000'000 / 512};  // 512 bytes in 25 ms

  struct Request {
    uint64_t end = 0;       // the byte after it
    Clock::time_point due;  // when the link has carried it
    bool placed = false;
  };

  // A request being sent (its piece follows), or the answer being read;
  // before the link is attached (the PC reading the time as it is made),
  // only the time.
  Clock::time_point Now() {
    if (!host_) return now_;
    Place();
    if (answer_ && Unread() == 0) {
      now_ = *answer_;
      answer_.reset();
    } else {
      requests_.push_back({});
    }
    return now_;
  }
  int Wait(pollfd* fds, nfds_t count, int timeoutMs) {
    Place();
    const bool roomToWrite = std::any_of(fds, fds + count, [](const pollfd& p) { return (p.events & POLLOUT) != 0; });
    if (!roomToWrite && !answer_ && !requests_.empty() && requests_.front().placed) {
      const Request oldest = requests_.front();
      requests_.pop_front();
      if (!atKey_ && oldest.end > 12000) {
        atKey_ = oldest.end;
        Type("q");
      }
      Type("\x1b[0n");
      answer_ = oldest.due;
    }
    return poll(fds, count, timeoutMs);
  }
  // The bytes the host wrote since the last look go onto the link, written
  // now; the requests sent before them end with them.
  void Place() {
    if (!host_) return;
    const uint64_t written = host_->BytesWritten();
    if (written > seen_) {
      linkFree_ = std::max(now_, linkFree_) + kPerByte * int64_t(written - seen_);
      seen_ = written;
    }
    for (Request& r : requests_)
      if (!r.placed) r = {seen_, linkFree_, true};
  }
  void Type(const std::string& bytes) {
    EXPECT_EQ(write(answersTo_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  int Unread() const {
    int n = 0;
    return ioctl(answersFrom_, FIONREAD, &n) == 0 ? n : 0;
  }

  int answersTo_, answersFrom_;
  const TerminalHost* host_ = nullptr;
  Clock::time_point now_{std::chrono::hours(1)};  // the host's: that of the last answer it read
  Clock::time_point linkFree_ = now_;             // when the link has carried all it was given
  uint64_t seen_ = 0;
  std::deque<Request> requests_;             // not answered yet
  std::optional<Clock::time_point> answer_;  // the answer on its way to the host: when sent
  uint64_t atKey_ = 0;
};

// Character art over a slow link, on a terminal that answers status
// requests: the picture goes out no faster than the terminal takes it, so
// that after the key that ends it the link has little of it left to carry
// (without pacing the pseudo-terminal's whole buffer of it, some 4 KB).
TEST(TerminalHost, APictureGoesNoFurtherAheadOfASlowTerminalThanAFewPieces) {
  winsize ws{};
  ws.ws_col = 160, ws.ws_row = 50;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  SlowLink link(in[1], in[0]);
  PtyHost t(ws, "symbols", DrainTerminal, {"TERM=xterm-256color", "COLORTERM=truecolor"}, [&](TerminalConfig& c) {
    c.inFd = in[0];
    link.Configure(c);
  });
  link.Attach(*t.host);
  machine::Pc& pc = *t.pc;
  ASSERT_EQ(write(in[1], "\x1b[0n", 4), 4);  // the answer to the session's status request
  t.host->Idle(pc);
  machine::GraphicsModeInfo info;
  info.kitMode = 19, info.biosMode = 0x13, info.width = 320, info.height = 200, info.colours = 256;
  pc.video.SetGraphicsMode(info);
  for (int i = 0; i < 256; ++i) pc.video.Palette()[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  for (size_t i = 0; i < pc.video.Pixels().size(); ++i) pc.video.Pixels()[i] = uint8_t(i * 2654435761u >> 24);
  pc.video.MarkGraphicsChanged();
  t.host->Present(pc);
  t.host->Idle(pc);
  EXPECT_EQ(pc.keyboard.Count(), 1);
  std::vector<uint8_t> rgb;
  pc.video.RenderRgb(rgb);
  const size_t whole = PictureRenderer(t.env)
                           .Render({.protocol = PictureProtocol::kSymbols,
                                    .rgb = rgb.data(),
                                    .width = 320,
                                    .height = 200,
                                    .area = FitPicture(160, 50, 10, 22, false),
                                    .cellWidth = 10,
                                    .cellHeight = 22})
                           .bytes.size();
  link.AnswerTheRest();
  t.Close();
  close(in[0]);
  close(in[1]);
  ASSERT_GT(link.AtKey(), 0u);
  EXPECT_GT(whole, 100000u);
  EXPECT_LT(t.host->BytesWritten() - link.AtKey(), 3000u) << "carried after the key";
}

// The answers to a picture's status requests that are still on their way
// when the program ends are read, not left for the shell to take as text.
TEST(TerminalHost, AnswersStillDueAreReadOnTheWayOut) {
  winsize ws{};
  ws.ws_col = 20, ws.ws_row = 6;
  std::atomic<int> requests{0};
  PtyHost t(ws, "symbols", [&](int master) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, size_t(n));
      int count = 0;
      for (size_t at = got.find("\x1b[5n"); at != std::string::npos; at = got.find("\x1b[5n", at + 1)) ++count;
      requests = count;
    }
  });
  machine::Pc& pc = *t.pc;
  t.Type("\x1b[0n");  // the answer to the session's request: pictures are paced
  t.host->Idle(pc);
  machine::GraphicsModeInfo info;
  info.kitMode = 19, info.biosMode = 0x13, info.width = 32, info.height = 20, info.colours = 256;
  pc.video.SetGraphicsMode(info);
  t.host->Present(pc);
  // The terminal sees the picture's request, and answers it only now.
  const auto t0 = std::chrono::steady_clock::now();
  while (requests < 2 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) std::this_thread::yield();
  ASSERT_EQ(requests, 2);
  t.Type("\x1b[0n");
  t.host->Stop();
  fcntl(t.in[0], F_SETFL, O_NONBLOCK);
  char left[64];
  EXPECT_LE(read(t.in[0], left, sizeof left), 0) << "answers left for the shell";
}

// A terminal behind a link that carries 2 KB every 20 ms (100 KB a second)
// with a buffer of 8 KB in front of it, simulated on the host's own thread
// through its clock and wait: the link's clock stands still while the host
// works, a write that overfills the buffer lasts until the link has carried
// the excess, and a wait lasts until input is there, the buffer has room
// (when the host waits for that) or its time is up. The host's choices hang
// on nothing but the bytes and that clock, so every run goes the same way.
class BufferedLink {
 public:
  using Clock = std::chrono::steady_clock;

  void Attach(const TerminalHost& host) { host_ = &host; }
  void Configure(TerminalConfig& c) {
    c.pacingClock = [this] { return Now(); };
    c.pacingPoll = [this](pollfd* fds, nfds_t count, int timeoutMs) { return Wait(fds, count, timeoutMs); };
  }
  Clock::time_point Now() {
    Place();
    return now_;
  }
  // What the terminal has taken by now.
  uint64_t Taken() {
    Place();
    return seen_ - Backlog();
  }
  // Time passes until the terminal has taken all it was given.
  void Drain() {
    Place();
    now_ = std::max(now_, linkFree_);
  }

 private:
  static constexpr std::chrono::nanoseconds kPerByte{20'000'000 / 2048};
  static constexpr uint64_t kBuffer = 8192;

  // The bytes given to the link and not carried yet.
  uint64_t Backlog() const {
    if (now_ >= linkFree_) return 0;
    return uint64_t(((linkFree_ - now_).count() + kPerByte.count() - 1) / kPerByte.count());
  }
  // The bytes the host wrote since the last look go onto the link; a write
  // into a full buffer lasts until the link has made room for it.
  void Place() {
    if (!host_) return;
    const uint64_t written = host_->BytesWritten();
    if (written > seen_) {
      linkFree_ = std::max(now_, linkFree_) + kPerByte * int64_t(written - seen_);
      seen_ = written;
    }
    if (Backlog() > kBuffer) now_ = linkFree_ - kPerByte * int64_t(kBuffer);
  }
  int Wait(pollfd* fds, nfds_t count, int timeoutMs) {
    Place();
    const int ready = Ready(fds, count);
    if (ready > 0 || timeoutMs == 0) return ready;
    const bool roomWanted = std::any_of(fds, fds + count, [](const pollfd& p) { return (p.events & POLLOUT) != 0; });
    if (timeoutMs < 0 && !roomWanted) return poll(fds, count, timeoutMs);  // waits for input alone
    Clock::time_point until = timeoutMs < 0 ? Clock::time_point::max() : now_ + std::chrono::milliseconds(timeoutMs);
    if (roomWanted) until = std::min(until, linkFree_ - kPerByte * int64_t(kBuffer - 1));
    now_ = std::max(now_, until);
    return Ready(fds, count);
  }
  // Input as it is there, room for output as the link has it now.
  int Ready(pollfd* fds, nfds_t count) const {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
      fds[i].revents = 0;
      if (fds[i].events & POLLIN) {
        pollfd in{fds[i].fd, POLLIN, 0};
        if (poll(&in, 1, 0) > 0) fds[i].revents = in.revents;
      }
      if ((fds[i].events & POLLOUT) && Backlog() < kBuffer) fds[i].revents |= POLLOUT;
      ready += fds[i].revents != 0;
    }
    return ready;
  }

  const TerminalHost* host_ = nullptr;
  Clock::time_point now_{std::chrono::hours(1)};
  Clock::time_point linkFree_ = now_;  // when the link has carried all it was given
  uint64_t seen_ = 0;
};

// A host on a 100 x 30 pseudo-terminal behind a BufferedLink, in a 320 x
// 200 graphics mode of 256 colours whose page NewPage fills afresh.
struct LinkedHost {
  BufferedLink link;
  PtyHost t;
  uint32_t seed = 1;

  LinkedHost()
      : t(Size(), "symbols", DrainTerminal, {"TERM=xterm-256color", "COLORTERM=truecolor"},
          [this](TerminalConfig& c) { link.Configure(c); }) {
    link.Attach(*t.host);
    machine::Pc& pc = *t.pc;
    machine::GraphicsModeInfo info;
    info.kitMode = 19, info.biosMode = 0x13, info.width = 320, info.height = 200, info.colours = 256;
    pc.video.SetGraphicsMode(info);
    for (int i = 0; i < 256; ++i) pc.video.Palette()[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  }
  static winsize Size() {
    winsize ws{};
    ws.ws_col = 100, ws.ws_row = 30;
    return ws;
  }
  void NewPage() {
    for (auto& v : t.pc->video.Pixels()) v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    t.pc->video.MarkGraphicsChanged();
  }
};

// Animation frames over a link slower than they come: frames are skipped,
// not queued (what the host has written stays within one frame of what the
// terminal took), the page as it last stood goes out once the link is free,
// and a key ends a frame being written at once.
TEST(TerminalHost, AnimationFramesAreSkippedNotQueuedOnASlowLink) {
  LinkedHost h;
  BufferedLink& link = h.link;
  TerminalHost& host = *h.t.host;
  machine::Pc& pc = *h.t.pc;
  h.NewPage();
  host.Present(pc);
  link.Drain();
  // 20 frames a second for a second, every cell changing each time.
  const uint64_t second = machine::kTimerCountsPerSecond;
  uint64_t due = host.TimerCounts();
  uint64_t mostAhead = 0;
  for (int frame = 0; frame < 20; ++frame) {
    h.NewPage();
    host.PresentFrame(pc);
    due += second / 20;
    while (host.TimerCounts() < due && pc.keyboard.Empty()) host.WaitForFrame(pc, due);
    mostAhead = std::max(mostAhead, host.BytesWritten() - link.Taken());
  }
  // A frame of art whose every cell changed is some 60 KB: at 100 KB/s few
  // of the 20 went out, and what the host wrote ahead of the terminal stays
  // within a frame and the link's buffer.
  EXPECT_GE(host.FramesSkipped(), 10u);
  EXPECT_LT(mostAhead, 150000u) << "written ahead of the terminal";
  // With no more frames the link comes free, and the page as it last stood
  // has gone out: drawing it again writes nothing.
  const uint64_t quiet = host.TimerCounts() + 3 * second;
  while (host.TimerCounts() < quiet) host.WaitForFrame(pc, quiet);
  const uint64_t settled = host.BytesWritten();
  EXPECT_EQ(link.Taken(), settled);
  host.PresentFrame(pc);
  host.WaitForFrame(pc, host.TimerCounts() + second / 20);
  EXPECT_EQ(host.BytesWritten(), settled) << "the last page was not drawn";
  // A key while a frame is being written: the wait returns with the key,
  // and the rest of the frame is not written.
  h.NewPage();
  host.PresentFrame(pc);
  const uint64_t atKey = host.BytesWritten();
  h.t.Type("q");
  const auto t0 = link.Now();
  for (int i = 0; i < 100 && pc.keyboard.Empty(); ++i) host.WaitForFrame(pc, host.TimerCounts() + second);
  EXPECT_FALSE(pc.keyboard.Empty());
  EXPECT_LT(link.Now() - t0, std::chrono::milliseconds(500));
  EXPECT_LT(host.BytesWritten() - atKey, 20000u);
  // The frame is over: the next one goes out rather than being skipped.
  const uint64_t skipped = host.FramesSkipped();
  h.NewPage();
  host.PresentFrame(pc);
  EXPECT_EQ(host.FramesSkipped(), skipped) << "the frame went on after the key";
  link.Drain();
}

// Once the terminal's input has closed, pictures and frames still go out
// whole as the link takes them (they once waited for room forever).
TEST(TerminalHost, PicturesAndFramesGoOutAfterTheInputHasClosed) {
  LinkedHost h;
  BufferedLink& link = h.link;
  TerminalHost& host = *h.t.host;
  machine::Pc& pc = *h.t.pc;
  close(h.t.in[1]);
  h.t.in[1] = -1;
  host.Idle(pc);  // reads the end of the input
  h.NewPage();
  host.Present(pc);
  const uint64_t picture = host.BytesWritten();
  h.NewPage();
  host.PresentFrame(pc);
  const uint64_t quiet = host.TimerCounts() + machine::kTimerCountsPerSecond * 3;
  for (int i = 0; i < 100000 && host.TimerCounts() < quiet; ++i) host.WaitForFrame(pc, quiet);
  EXPECT_GT(host.BytesWritten() - picture, 20000u) << "the frame did not go out";
  EXPECT_EQ(link.Taken(), host.BytesWritten());
  const uint64_t settled = host.BytesWritten();
  host.PresentFrame(pc);
  EXPECT_EQ(host.BytesWritten(), settled) << "the frame was not finished";
}

// A host on a pseudo-terminal of 100 x 30 cells whose every byte is kept.
struct RecordedHost {
  int master = -1, slave = -1, in[2] = {-1, -1};
  std::vector<std::string> vars;
  std::vector<char*> env;
  std::unique_ptr<TerminalHost> host;
  std::unique_ptr<machine::Pc> pc;
  std::mutex lock;
  std::condition_variable grew;
  std::string output;
  std::thread reader;

  RecordedHost(std::vector<std::string> environment, const std::string& graphics) : vars(std::move(environment)) {
    winsize ws{};
    ws.ws_col = 100, ws.ws_row = 30;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0 || pipe(in) != 0) std::abort();
    for (auto& v : vars) env.push_back(v.data());
    env.push_back(nullptr);
    TerminalConfig c;
    c.inFd = in[0], c.outFd = slave, c.env = env.data(), c.handleSignals = false, c.graphics = graphics;
    host = std::make_unique<TerminalHost>(c);
    pc = std::make_unique<machine::Pc>(machine::PcConfig{}, *host);
    reader = std::thread([this] {
      char buffer[65536];
      for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        std::lock_guard<std::mutex> hold(lock);
        output.append(buffer, size_t(n));
        grew.notify_all();
      }
    });
    std::string error;
    EXPECT_TRUE(host->Start(error)) << error;
  }
  // Everything the host wrote, once the terminal has read it all.
  std::string Output() {
    const uint64_t written = host->BytesWritten();
    std::unique_lock<std::mutex> hold(lock);
    grew.wait(hold, [&] { return output.size() >= written; });
    return output;
  }
  // A frame, written out whole before this returns.
  void Frame() {
    host->PresentFrame(*pc);
    const uint64_t tick = machine::kTimerCountsPerSecond / 100;
    while (Output().size() < host->BytesWritten() || host->BytesWritten() == 0)
      host->WaitForFrame(*pc, host->TimerCounts() + tick);
    for (int i = 0; i < 1000; ++i) {
      const uint64_t before = host->BytesWritten();
      host->WaitForFrame(*pc, host->TimerCounts() + tick);
      if (host->BytesWritten() == before) break;
    }
  }
  ~RecordedHost() {
    host->Stop();
    close(slave);
    reader.join();
    for (int fd : {master, in[0], in[1]}) close(fd);
  }
};

// Mode 19 with a shaded background and a ball at frame n's place.
void BallPage(machine::Pc& pc, int n) {
  if (pc.video.InTextMode()) {
    machine::GraphicsModeInfo info;
    info.kitMode = 19, info.biosMode = 0x13, info.width = 320, info.height = 200, info.colours = 256,
    info.visibleRows = 200;
    pc.video.SetGraphicsMode(info);
    for (int i = 0; i < 128; ++i) pc.video.Palette()[size_t(i)] = {uint8_t(i * 2), uint8_t(40 + i), uint8_t(200 - i)};
    for (int i = 128; i < 256; ++i) pc.video.Palette()[size_t(i)] = {uint8_t(255), uint8_t(2 * (i - 128)), 30};
  }
  const int cx = 30 + n * 11, cy = 40 + n * 6, r = 18;
  auto& px = pc.video.Pixels();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool ball = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      px[size_t(y) * 320 + x] = uint8_t(ball ? 128 + (x - cx + r) * 3 : (x / 3 + y / 4) & 127);
    }
  pc.video.MarkGraphicsChanged();
}

// Character art of an animation as a terminal shows it: the host's output
// replayed on a screen model after a run of frames of a moving ball shows
// what the last frame drawn whole shows (no streak where the ball was).
TEST(TerminalHost, ArtFramesLeaveTheScreenAsTheLastFrameDrawnWhole) {
  const std::vector<std::vector<std::string>> terminals = {
      {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8"},
      {"TERM=xterm-256color", "LANG=C.UTF-8"},
      {"TERM=xterm", "LANG=C.UTF-8"},
  };
  for (const auto& environment : terminals) {
    SCOPED_TRACE(environment[1]);
    constexpr int kFrames = 12;
    test::ScreenModel screen(100, 30), wholeScreen(100, 30);
    {
      RecordedHost played(environment, "symbols");
      BallPage(*played.pc, 0);
      played.host->Present(*played.pc);
      for (int n = 1; n <= kFrames; ++n) {
        BallPage(*played.pc, n);
        played.Frame();
      }
      screen.Feed(played.Output());
    }
    {
      // The last frame drawn whole: a picture, then that frame over it.
      RecordedHost whole(environment, "symbols");
      BallPage(*whole.pc, 0);
      whole.host->Present(*whole.pc);
      BallPage(*whole.pc, kFrames);
      whole.Frame();
      wholeScreen.Feed(whole.Output());
    }
    EXPECT_EQ(screen.Describe(0, 0, 30, 100), wholeScreen.Describe(0, 0, 30, 100));
  }
}

// Sixels from the page: the picture as one image in the page's colours (a
// register for each colour, no more), and a frame of the moving ball as the
// rows of cells it touched, a small part of the picture.
TEST(TerminalHost, SixelFramesAreTheRowsThatChanged) {
  RecordedHost host({"TERM=xterm-256color"}, "sixel");
  BallPage(*host.pc, 0);
  host.host->Present(*host.pc);
  const std::string picture = host.Output();
  const size_t start = picture.find("\x1bP0;1;0q");
  ASSERT_NE(start, std::string::npos);
  const std::string image = picture.substr(start, picture.find("\x1b\\", start) - start);
  // Colours 0..127 (the background) and those of the ball: registers
  // defined once each, at the start.
  const size_t definitions = size_t(std::count(image.begin(), image.end(), ';')) - 3;
  EXPECT_LE(definitions / 4, 256u);
  EXPECT_GE(definitions / 4, 128u);
  BallPage(*host.pc, 1);
  host.Frame();
  const std::string frame = host.Output().substr(picture.size());
  EXPECT_NE(frame.find("\x1bP0;1;0q"), std::string::npos);
  EXPECT_LT(frame.size(), image.size() / 3) << "only the rows of cells the ball crossed";
}

}  // namespace
}  // namespace frontend
