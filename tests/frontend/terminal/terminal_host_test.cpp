// The host's input delivery, fed through a pipe in place of the terminal.
#include "frontend/terminal/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace frontend {
namespace {

char kTerm[] = "TERM=dumb";
char* kEnv[] = {kTerm, nullptr};

struct PipedHost {
  int fds[2] = {-1, -1};
  int null = open("/dev/null", O_WRONLY);
  TerminalHost host;
  machine::Pc pc;

  static TerminalConfig Config(int in, int out) {
    TerminalConfig c;
    c.inFd = in;
    c.outFd = out;
    c.env = kEnv;
    c.handleSignals = false;
    return c;
  }
  // The pipe is made first (members in order): its reading end is the terminal's input.
  PipedHost() : host(Config(MakePipe(fds), null)), pc(machine::PcConfig{}, host) {
    std::string error;
    EXPECT_TRUE(host.Start(error)) << error;
  }
  ~PipedHost() {
    host.Stop();
    close(fds[0]);
    close(fds[1]);
    close(null);
  }
  static int MakePipe(int* f) {
    if (pipe(f) != 0) return -1;
    return f[0];
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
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

}  // namespace
}  // namespace frontend
