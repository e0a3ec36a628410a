// The terminal frontend's costs: CPU while the program idles, bytes sent for
// a key in a list, start-up to the first full screen, and a 1024 x 768
// picture as character art and as sixels.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "frontend/terminal/frame_writer.h"
#include "frontend/terminal/picture.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/text_frame.h"
#include "machine/pc.h"

namespace {

using frontend::TerminalHost;

char kTerm[] = "TERM=xterm-256color";
char kColorTerm[] = "COLORTERM=truecolor";
char* kEnv[] = {kTerm, kColorTerm, nullptr};

// A pseudo terminal of 100 x 30 cells whose output is drained and counted.
struct Pty {
  int master = -1, slave = -1;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> bytes{0};
  std::thread drain;
  Pty() {
    winsize ws{};
    ws.ws_col = 100, ws.ws_row = 30, ws.ws_xpixel = 1000, ws.ws_ypixel = 600;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::abort();
    drain = std::thread([this] {
      char buf[65536];
      while (!stop) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        bytes += uint64_t(n);
      }
    });
  }
  ~Pty() {
    stop = true;
    close(slave);
    close(master);
    drain.join();
  }
  frontend::TerminalConfig Config() const {
    frontend::TerminalConfig c;
    c.inFd = c.outFd = slave;
    c.env = kEnv;
    c.handleSignals = false;
    return c;
  }
};

void PutText(machine::Pc& pc, int row, int column, const char* text, uint8_t attr) {
  for (int i = 0; text[i] && column + i <= 80; ++i) {
    const uint16_t off = uint16_t(((row - 1) * 80 + column - 1 + i) * 2);
    pc.memory.Write8(0xB800, off, uint8_t(text[i]));
    pc.memory.Write8(0xB800, uint16_t(off + 1), attr);
  }
}

// A file list of 14 rows by 5 columns of 12-character names, item `bar` highlighted.
void DrawList(machine::Pc& pc, int bar) {
  for (int r = 1; r <= 25; ++r) PutText(pc, r, 1, "                                                                                ", 0x34);
  PutText(pc, 1, 30, " picbrowse: pick a picture ", 0x4F);
  for (int i = 0; i < 70; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PICT%04d.GIF", i);
    PutText(pc, 5 + i % 14, 4 + (i / 14) * 15, name, i == bar ? 26 : 71);
  }
}

// The program idles in a picker's poll loop for the time given.
void BM_IdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Pty pty;
    TerminalHost host(pty.Config());
    std::string error;
    if (!host.Start(error)) state.SkipWithError(error.c_str());
    machine::Pc pc(machine::PcConfig{}, host);
    DrawList(pc, 0);
    const uint32_t end = host.Ticks() + uint32_t(state.range(0) * 1193182 / 65536);
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    const auto wall0 = std::chrono::steady_clock::now();
    while (host.Ticks() < end) {
      pc.TestKey();
      pc.mouse.GetState();
      pc.TickCount();
      pc.Idle();
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    const double cpu = double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    host.Stop();
  }
}
BENCHMARK(BM_IdleCpu)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

// Bytes the frame diff sends when the highlight moves down one item, and when
// the picker draws all its items again with the bar one further.
void BM_BytesPerKey(benchmark::State& state) {
  struct StillHost : machine::Host {
    uint32_t Ticks() override { return 0; }
    void Idle(machine::Pc&) override {}
    void Sleep(machine::Pc&, uint32_t) override {}
  } still;
  machine::Pc pc(machine::PcConfig{}, still);
  frontend::FrameWriter writer(frontend::ColourDepth::kDirect);
  DrawList(pc, 0);
  writer.Render(frontend::BuildTextFrame(pc, 100, 30));
  size_t bytes = 0;
  int bar = 0;
  for (auto _ : state) {
    bar = (bar + 1) % 70;
    DrawList(pc, bar);  // a whole redraw by the program: only the two items differ
    bytes = writer.Render(frontend::BuildTextFrame(pc, 100, 30)).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_per_down_key"] = double(bytes);
}
BENCHMARK(BM_BytesPerKey);

// From nothing to the first full screen written to the terminal.
void BM_StartUp(benchmark::State& state) {
  Pty pty;
  for (auto _ : state) {
    TerminalHost host(pty.Config());
    std::string error;
    host.Start(error);
    machine::Pc pc(machine::PcConfig{}, host);
    DrawList(pc, 0);
    host.Present(pc);
    state.counters["bytes_first_screen"] = double(host.BytesWritten());
    host.Stop();
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

// A 1024 x 768 picture in 256 colours to the terminal's bytes.
void BM_Picture(benchmark::State& state) {
  const auto protocol = frontend::PictureProtocol(state.range(0));
  const int w = 1024, h = 768;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(x / 4), p[1] = uint8_t(y / 3), p[2] = uint8_t((x ^ y) & 0xFF);
    }
  frontend::PictureRenderer renderer(kEnv);
  // A 160 x 50 terminal of 10 x 20 pixel cells.
  const bool sixel = protocol == frontend::PictureProtocol::kSixel;
  const int cw = 10, ch = sixel ? 20 : 20;
  const auto area = frontend::FitPicture(160, 50, cw, ch, sixel);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = renderer.Render(protocol, 16777216, rgb.data(), w, h, area, cw, ch).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
  state.counters["cells"] = double(area.columns * area.rows);
}
BENCHMARK(BM_Picture)
    ->Arg(int(frontend::PictureProtocol::kSymbols))
    ->Arg(int(frontend::PictureProtocol::kSixel))
    ->ArgName("protocol")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
