// The host's input delivery, fed through a pipe in place of the terminal.
#include "frontend/terminal/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace frontend
