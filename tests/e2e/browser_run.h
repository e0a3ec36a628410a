// Runs the whole program on a fresh PC through the headless host: drives on
// memory volumes, a script of input and checks, and the status and output of
// the run.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser/program.h"
#include "frontend/headless/headless_host.h"
#include "frontend/headless/script.h"
#include "machine/pc.h"
#include "picenc/gif_writer.h"
#include "picenc/pcx_writer.h"
#include "volumes/volume_memory.h"

namespace e2e {

struct RunResult {
  int status = -1;     // 0 done, 1 an expect failed, 2 the script was refused, 3 actions left,
                       // 4 the program stalled (ran on without ever waiting)
  std::string output;  // failed checks and dumps to "-"
};

// Mounts the drives of a run on the PC before the program starts.
using Mount = std::function<void(machine::Pc&)>;

// The headless host, with a guard against a program that spins without
// waiting: a test fails instead of hanging.
class GuardedHost : public frontend::HeadlessHost {
 public:
  struct Stalled {};
  using HeadlessHost::HeadlessHost;
  void Idle(machine::Pc& pc) override {
    busy_ = 0;
    HeadlessHost::Idle(pc);
  }
  void Sleep(machine::Pc& pc, uint32_t untilTick) override {
    busy_ = 0;
    HeadlessHost::Sleep(pc, untilTick);
  }
  void WaitForFrame(machine::Pc& pc, uint64_t deadline) override {
    busy_ = 0;
    HeadlessHost::WaitForFrame(pc, deadline);
  }
  void Busy(machine::Pc& pc) override {
    if (++busy_ > kBusyLimit) throw Stalled{};
    HeadlessHost::Busy(pc);
  }

 private:
  static constexpr long kBusyLimit = 500'000;  // service calls in a row without a wait
  long busy_ = 0;
};

inline RunResult RunBrowser(const std::string& script, const Mount& mount, machine::PcConfig config = {}) {
  std::string error;
  auto actions = frontend::ParseScript(script, error);
  if (!actions) return {2, error};
  std::ostringstream out;
  GuardedHost host(std::move(*actions), out);
  machine::Pc pc(config, host);
  if (mount) mount(pc);
  RunResult r;
  try {
    browser::Program(pc).Run();
    r.status = host.Finish(pc);
  } catch (const frontend::HostExit& end) {
    r.status = end.status;
  } catch (const GuardedHost::Stalled&) {
    r.status = 4;
    out << "the program ran on without waiting for input\n";
  }
  r.output = out.str();
  return r;
}

// A small GIF of w x h pixels in 16 colours.
inline std::string SmallGif(int w = 32, int h = 16) {
  picenc::GifFile f;
  f.screenWidth = w;
  f.screenHeight = h;
  for (int i = 0; i < 16; ++i) f.globalTable.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 8)});
  picenc::GifFrame frame;
  frame.width = w;
  frame.height = h;
  for (int i = 0; i < w * h; ++i) frame.pixels.push_back(uint8_t(i % 16));
  f.frames.push_back(frame);
  const auto bytes = picenc::EncodeGif(f);
  return std::string(bytes.begin(), bytes.end());
}

// A small 256-colour PCX.
inline std::string SmallPcx(int w = 32, int h = 16) {
  picenc::PcxPicture p;
  p.width = w;
  p.height = h;
  for (int i = 0; i < w * h; ++i) p.pixels.push_back(uint8_t(i % 16));
  for (int i = 0; i < 256; ++i) p.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  const auto bytes = picenc::EncodePcx(p);
  return std::string(bytes.begin(), bytes.end());
}

// A memory volume mounted at a letter; the pointer stays valid for the run.
inline volumes::MemoryVolume* MountMemory(machine::Pc& pc, char letter) {
  auto v = std::make_unique<volumes::MemoryVolume>();
  volumes::MemoryVolume* raw = v.get();
  pc.dos.Mount(letter, std::move(v));
  return raw;
}

// The tree of the tree builder's example: DOS, IMAGES (SCANS, ICONS), UTIL
// (VIEWERS), in that directory order.
inline void ExampleTree(volumes::MemoryVolume& v) {
  v.AddDir("\\DOS").AddDir("\\IMAGES\\SCANS").AddDir("\\IMAGES\\ICONS").AddDir("\\UTIL\\VIEWERS");
}

// Pictures P001.GIF, P002.GIF, ... in a folder.
inline void NumberedPictures(volumes::MemoryVolume& v, const std::string& folder, int count) {
  const std::string gif = SmallGif();
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%03d.GIF", i);
    v.AddFile(folder + "\\" + name, gif);
  }
}

// n script lines "key NAME".
inline std::string Keys(const std::string& name, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key " + name + "\n";
  return s;
}

// Drive A without a disk, and C on a memory volume labelled HARDDISK with the
// example tree and pictures A.GIF, B.GIF (added in the order B, A) and C.PCX
// in IMAGES\SCANS. more adds to C.
inline Mount StandardDrives(std::function<void(volumes::MemoryVolume&)> more = {}) {
  return [more](machine::Pc& pc) {
    pc.dos.Mount('A', std::make_unique<volumes::NoMediumVolume>());
    volumes::MemoryVolume* c = MountMemory(pc, 'C');
    c->SetLabel("HARDDISK");
    ExampleTree(*c);
    c->AddFile("\\IMAGES\\SCANS\\B.GIF", SmallGif());
    c->AddFile("\\IMAGES\\SCANS\\A.GIF", SmallGif());
    c->AddFile("\\IMAGES\\SCANS\\C.PCX", SmallPcx());
    if (more) more(*c);
  };
}

}  // namespace e2e
