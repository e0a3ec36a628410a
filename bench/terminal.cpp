// The terminal frontend's costs: CPU while the program idles, bytes sent for
// a key in a list and for ten typed at once, start-up to the first full
// screen, a 1024 x 768 picture as character art and as sixels, the JULIA16
// picture as kitty, sixel and art at 100 x 35, and the time from a key to
// the last byte of a sixel picture over a 9,600 bytes a second link.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "gfx/gif_decoder.h"

#include "frontend/terminal/frame_writer.h"
#include "frontend/terminal/picture.h"
#include "frontend/terminal/sixel.h"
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
  for (int r = 1; r <= 25; ++r)
    PutText(pc, r, 1, "                                                                                ", 0x34);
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
    bytes = renderer
                .Render({.protocol = protocol,
                         .rgb = rgb.data(),
                         .width = w,
                         .height = h,
                         .area = area,
                         .cellWidth = cw,
                         .cellHeight = ch})
                .bytes.size();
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

// The same size of picture as sixels from the page itself (its colour
// numbers and 256-colour palette, as the host sends them): the picture, and
// an animation's frame in which a 48 x 48 block moved (the cell rows that
// changed). BM_Picture/protocol:2 is the same picture through chafa.
void BM_PageSixel(benchmark::State& state) {
  const bool frame = state.range(0) != 0;
  const int w = 1024, h = 768;
  std::vector<uint8_t> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = uint8_t((x / 4 + y / 3) ^ ((x ^ y) & 0x0F));
  frontend::PageImage page{pixels.data(), w, h, h, 0xFF, {}};
  for (int i = 0; i < 256; ++i)
    page.palette[size_t(i)] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 7 & 0xFF);
  const auto area = frontend::FitPicture(160, 50, 10, 20, true, frontend::kDefaultSixelLimit);
  frontend::SixelEncoder encoder;
  size_t bytes = 0;
  int step = 0;
  for (auto _ : state) {
    if (frame) {
      state.PauseTiming();
      encoder.Picture(page, area, 10, 20);
      const int bx = 100 + (step % 50) * 12, by = 200;
      ++step;
      for (int y = by; y < by + 48; ++y)
        for (int x = bx; x < bx + 48; ++x) pixels[size_t(y) * w + x] ^= 0x80;
      state.ResumeTiming();
      bytes = encoder.Frame(page, area, 10, 20).bytes.size();
    } else {
      bytes = encoder.Picture(page, area, 10, 20).bytes.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PageSixel)->Arg(0)->Arg(1)->ArgName("frame")->Unit(benchmark::kMillisecond);

// Ten Downs typed at once against one: the host lets the program take them
// all before it draws, so the ten cost about one frame.
void BM_TypedAheadDowns(benchmark::State& state) {
  const int downs = int(state.range(0));
  uint64_t bytes = 0;
  for (auto _ : state) {
    Pty pty;
    int in[2];
    if (pipe(in) != 0) std::abort();
    frontend::TerminalConfig config = pty.Config();
    config.inFd = in[0];
    TerminalHost host(config);
    std::string error;
    host.Start(error);
    machine::Pc pc(machine::PcConfig{}, host);
    int bar = 0;
    DrawList(pc, bar);
    host.Present(pc);
    const uint64_t before = host.BytesWritten();
    std::string keys;
    for (int i = 0; i < downs; ++i) keys += "\x1b[B";
    if (write(in[1], keys.data(), keys.size()) != ssize_t(keys.size())) std::abort();
    // The picker's loop: every waiting key, then an idle.
    for (int idle = 0; idle < 6; ++idle) {
      while (pc.TestKey()) {
        pc.keyboard.Pop();
        DrawList(pc, ++bar);
      }
      pc.Idle();
    }
    bytes = host.BytesWritten() - before;
    host.Stop();
    close(in[0]);
    close(in[1]);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_TypedAheadDowns)->Arg(1)->Arg(10)->ArgName("downs")->Iterations(1)->Unit(benchmark::kMillisecond);

// The demo drive's JULIA16.GIF (640 x 480, 16 colours), decoded as the kit does.
std::vector<uint8_t> Julia16(int& width, int& height) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  const std::string path = std::string(self).substr(0, std::string(self).rfind('/')) + "/demo/FRACTALS/JULIA16.GIF";
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  gfx::MemorySource source(bytes);
  gfx::Surface surface;
  std::string error;
  std::vector<uint8_t> rgb;
  if (!gfx::DecodeGif(source, surface, error)) return rgb;
  surface.ToRgb(rgb);
  width = surface.width, height = surface.height;
  return rgb;
}

// JULIA16 in a 100 x 35 terminal of 10 x 20 pixel cells.
void BM_Julia16(benchmark::State& state) {
  const auto protocol = frontend::PictureProtocol(state.range(0));
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = Julia16(w, h);
  if (rgb.empty()) {
    state.SkipWithError("no demo/FRACTALS/JULIA16.GIF beside the benchmark");
    return;
  }
  frontend::PictureRenderer renderer(kEnv);
  const bool sixel = protocol == frontend::PictureProtocol::kSixel;
  const auto area =
      frontend::FitPicture(100, 35, 10, 20, sixel, sixel ? frontend::kDefaultSixelLimit : frontend::PixelLimit{});
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = renderer
                .Render({.protocol = protocol,
                         .rgb = rgb.data(),
                         .width = w,
                         .height = h,
                         .area = area,
                         .cellWidth = 10,
                         .cellHeight = 20})
                .bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
  if (protocol == frontend::PictureProtocol::kKitty) {
    // What raw RGBA pixels of the area would be in base64, as sent before.
    state.counters["raw_rgba_bytes"] = double(area.columns * 10) * (area.rows * 20) * 4 * 4 / 3;
  }
}
BENCHMARK(BM_Julia16)
    ->Arg(int(frontend::PictureProtocol::kKitty))
    ->Arg(int(frontend::PictureProtocol::kSixel))
    ->Arg(int(frontend::PictureProtocol::kSymbols))
    ->ArgName("protocol")
    ->Unit(benchmark::kMillisecond);

// A sixel picture (JULIA16, 160 x 50 cells of 10 x 20) over a pseudo
// terminal read at 9,600 bytes a second; a key comes 1 s into it. The time
// from the key to the last byte the terminal receives.
void BM_KeyDuringSlowSixel(benchmark::State& state) {
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = Julia16(w, h);
  if (rgb.empty()) {
    state.SkipWithError("no demo/FRACTALS/JULIA16.GIF beside the benchmark");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double seconds = 0;
  uint64_t received = 0;
  for (auto _ : state) {
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_col = 160, ws.ws_row = 50, ws.ws_xpixel = 1600, ws.ws_ypixel = 1000;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::abort();
    int in[2];
    if (pipe(in) != 0) std::abort();
    frontend::TerminalConfig config;
    config.inFd = in[0], config.outFd = slave, config.env = kEnv, config.handleSignals = false;
    config.graphics = "sixel";
    TerminalHost host(config);
    std::string error;
    host.Start(error);
    machine::Pc pc(machine::PcConfig{}, host);
    std::atomic<int64_t> lastByte{0};
    std::atomic<uint64_t> got{0};
    const auto start = Clock::now();
    Clock::time_point keyAt{};
    std::thread reader([&] {
      // 96 bytes every 10 ms: 9,600 a second.
      char buffer[96];
      pollfd p{master, POLLIN, 0};
      while (poll(&p, 1, 700) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        got += uint64_t(n);
        lastByte = (Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      keyAt = Clock::now();
      if (write(in[1], "q", 1) != 1) std::abort();
    });
    machine::GraphicsModeInfo info;
    info.kitMode = 18, info.biosMode = 0x12, info.width = w, info.height = h, info.colours = 16;
    pc.video.SetGraphicsMode(info);
    // The picture's RGB as the page's colour numbers: its 16 colours in the palette.
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      const uint32_t c = uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
      auto it = std::find(colours.begin(), colours.end(), c);
      if (it == colours.end() && colours.size() < 256) it = colours.insert(colours.end(), c);
      pc.video.Pixels()[i / 3] = uint8_t(it - colours.begin());
    }
    for (size_t i = 0; i < colours.size(); ++i)
      pc.video.Palette()[i] = {uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])};
    pc.video.MarkGraphicsChanged();
    host.Present(pc);
    typist.join();
    reader.join();
    seconds =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(start + Clock::duration(lastByte.load()) - keyAt)
                   .count()) /
        1e9;
    received = got;
    host.Stop();
    close(slave);
    close(master);
    close(in[0]);
    close(in[1]);
  }
  state.counters["key_to_last_byte_s"] = seconds;
  state.counters["bytes_received"] = double(received);
}
BENCHMARK(BM_KeyDuringSlowSixel)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
