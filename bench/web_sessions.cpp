// The web host under load, with its own WebSocket clients (no browser): the
// real program serving the demo drive on the loopback, N sessions at once.
// Prints the memory each session costs, the server's CPU while they idle,
// the time from a key to the last byte of the frame it causes with every
// session typing (median and 99th percentile), and the 1024 x 768 BIG.GIF
// from Enter to the last byte of its picture, with the bytes it took beside
// the same picture as a kitty image (zlib) and as sixels (chafa).
//
// bench_web_sessions [SESSIONS]   (default 100; Google Benchmark's flags are ignored)
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/web_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using web_testing::Client;

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// User and system time of the process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stol(f);
    if (i == 15) stime = std::stol(f);
  }
  return utime + stime;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void Type(Client& c, const std::string& text) {
  for (char ch : text) c.Send(std::string("c ") + ch);
}

// Frames until none comes for quietMs: the bytes, and when the last came.
size_t Drain(Client& c, int quietMs, Clock::time_point& last) {
  size_t bytes = 0;
  while (auto frame = c.NextFrame(std::chrono::milliseconds(quietMs))) {
    bytes += frame->size();
    last = Clock::now();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int sessions = 100;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') sessions = std::max(1, std::atoi(argv[i]));
  const std::string program = web_testing::ProgramBeside();
  const std::string demo = program.substr(0, program.rfind('/')) + "/demo";
  web_testing::ServerProcess server;
  if (!server.Start(program, {"--drive", "C=" + demo, "--max-sessions", std::to_string(sessions + 1)})) {
    std::fprintf(stderr, "the server did not start (%s)\n", program.c_str());
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + server.port;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long rssBefore = RssKb(server.Pid());

  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < sessions; ++i) {
    auto c = std::make_unique<Client>();
    if (!c->Open(server.port, "token=" + server.token, origin) || !c->NextFrame()) {
      std::fprintf(stderr, "session %d did not open\n", i + 1);
      return 1;
    }
    c->Send("k Enter 0");  // the drive menu
    c->NextFrame();
    clients.push_back(std::move(c));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long rssAfter = RssKb(server.Pid());

  // Idle: every session in its drive menu, nobody typing.
  const long idleStart = CpuTicks(server.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const long idleTicks = CpuTicks(server.Pid()) - idleStart;

  // Every session typing at once, ten keys a second as a fast typist does:
  // Down and Up in its drive menu, a frame each.
  constexpr int kRounds = 30;
  std::vector<std::vector<double>> latencies(clients.size());
  std::vector<std::thread> typists;
  const long busyStart = CpuTicks(server.Pid());
  const auto busyFrom = Clock::now();
  for (size_t i = 0; i < clients.size(); ++i)
    typists.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        const auto sent = Clock::now();
        clients[i]->Send(r % 2 ? "k ArrowUp 0" : "k ArrowDown 0");
        if (clients[i]->NextFrame()) latencies[i].push_back(Ms(Clock::now() - sent));
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(100));
      }
    });
  for (auto& t : typists) t.join();
  const double busySeconds = std::chrono::duration<double>(Clock::now() - busyFrom).count();
  const long busyTicks = CpuTicks(server.Pid()) - busyStart;
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());

  // A picture: C:\GIF89, BIG.GIF, Auto-detect (1024 x 768 in 256 colours).
  clients.clear();
  Client viewer;
  viewer.Open(server.port, "token=" + server.token, origin);
  Clock::time_point last;
  Drain(viewer, 300, last);
  Type(viewer, "C:\\GIF89");
  viewer.Send("k Enter 0");
  Drain(viewer, 300, last);
  viewer.Send("k Enter 0");
  Drain(viewer, 300, last);
  viewer.Send("k ArrowRight 0");
  Drain(viewer, 300, last);
  const auto enter = Clock::now();
  viewer.Send("k Enter 0");
  const size_t pictureBytes = Drain(viewer, 500, last);
  const double pictureMs = Ms(last - enter);

  // The same picture as the terminal would send it.
  const std::string dir = "/tmp/bench-web-" + std::to_string(getpid());
  std::system(("mkdir -p " + dir).c_str());
  std::ofstream(dir + "/pic.txt") << "type C:\\GIF89\nkey Enter\nwait 2\nkey Enter\nwait 2\nkey Right\nkey Enter\n"
                                     "wait 20\npicture "
                                  << dir << "/pic.ppm\n";
  std::system((program + " --drive C=" + demo + " --script " + dir + "/pic.txt >/dev/null").c_str());
  std::ifstream ppm(dir + "/pic.ppm", std::ios::binary);
  std::string pixels((std::istreambuf_iterator<char>(ppm)), std::istreambuf_iterator<char>());
  uLongf packed = compressBound(uLong(pixels.size()));
  std::vector<Bytef> out(packed);
  compress2(out.data(), &packed, reinterpret_cast<const Bytef*>(pixels.data()), uLong(pixels.size()), 6);
  const size_t kittyBytes = (packed + 2) / 3 * 4;  // base64 of the compressed pixels
  size_t sixelBytes = 0;
  if (std::system("command -v chafa >/dev/null") == 0) {
    // 128 x 48 cells of 8 x 16 pixels: 1024 x 768.
    std::system(("chafa -f sixels --size 128x48 --font-ratio 1/2 " + dir + "/pic.ppm > " + dir + "/pic.six 2>/dev/null")
                    .c_str());
    std::ifstream six(dir + "/pic.six", std::ios::binary | std::ios::ate);
    sixelBytes = size_t(six.tellg());
  }
  std::system(("rm -rf " + dir).c_str());

  const long hz = sysconf(_SC_CLK_TCK);
  std::printf("web sessions held: %d\n", sessions);
  std::printf("memory: %.1f MB before, %.1f MB with the sessions: %.2f MB a session\n", double(rssBefore) / 1024.0,
              double(rssAfter) / 1024.0, double(rssAfter - rssBefore) / 1024.0 / sessions);
  std::printf("idle CPU over 5 s: %ld ticks (%.2f %% of a core; %.4f %% a session)\n", idleTicks,
              100.0 * double(idleTicks) / double(hz) / 5, 100.0 * double(idleTicks) / double(hz) / 5 / sessions);
  std::printf(
      "key -> last byte of its frame, %zu keys from %d sessions typing at once: median %.2f ms, p99 %.2f ms "
      "(%.0f %% of a core)\n",
      all.size(), sessions, Percentile(all, 0.5), Percentile(all, 0.99),
      100.0 * double(busyTicks) / double(hz) / busySeconds);
  std::printf("BIG.GIF 1024 x 768, Enter -> last byte: %.1f ms, %zu bytes (kitty image %zu, sixel %zu)\n", pictureMs,
              pictureBytes, kittyBytes, sixelBytes);
  return server.Stop() == 0 ? 0 : 1;
}
