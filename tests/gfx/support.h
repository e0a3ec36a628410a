// Test doubles for the kit: a host with virtual time and scripted keys, an
// in-memory file service, and the fixture and pattern helpers.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/picenc/gif_writer.h"
#include "../../tools/picenc/pcx_writer.h"
#include "gfx/kit.h"
#include "machine/pc.h"

namespace gfxtest {

class FakeHost : public machine::Host {
 public:
  uint32_t ticks = 0;
  std::vector<machine::Keystroke> keysOnIdle;  // one delivered per Idle
  int idles = 0;
  // An animation: time jumps to each frame; after frameLimit frames a key.
  int frames = 0;
  int frameLimit = 0;
  void PresentFrame(machine::Pc&) override { ++frames; }
  void WaitForFrame(machine::Pc& pc, uint64_t deadline) override {
    if (frames >= frameLimit) pc.keyboard.Push({' ', 0x39});
    else
      ticks = std::max(ticks, uint32_t((deadline + machine::kTimerCountsPerTick - 1) / machine::kTimerCountsPerTick));
  }
  uint32_t Ticks() override { return ticks; }
  void Idle(machine::Pc& pc) override {
    ++idles;
    ++ticks;
    if (!keysOnIdle.empty()) {
      pc.keyboard.Push(keysOnIdle.front());
      keysOnIdle.erase(keysOnIdle.begin());
    }
  }
  void Sleep(machine::Pc&, uint32_t untilTick) override { ticks = untilTick; }
};

// Files by exact name; counts open handles so tests can see every one closed.
class MemoryFiles : public machine::FileService {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  int openHandles = 0;

  uint16_t Open(std::string_view name, uint16_t& handle) override {
    auto it = files.find(std::string(name));
    if (it == files.end()) return 2;
    handle = nextHandle_++;
    open_[handle] = {&it->second, 0};
    ++openHandles;
    return 0;
  }
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return 6;
    auto& [data, pos] = it->second;
    const size_t n = std::min<size_t>(count, data->size() - std::min(pos, data->size()));
    if (n) std::memcpy(buffer, data->data() + pos, n);
    pos += n;
    got = uint16_t(n);
    return 0;
  }
  uint16_t Seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return 6;
    auto& [data, pos] = it->second;
    int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(pos) : int64_t(data->size());
    if (base + offset < 0) return 25;
    pos = size_t(base + offset);
    position = uint32_t(pos);
    return 0;
  }
  uint16_t Close(uint16_t handle) override {
    if (!open_.erase(handle)) return 6;
    --openHandles;
    return 0;
  }

 private:
  uint16_t nextHandle_ = 5;
  std::map<uint16_t, std::pair<const std::vector<uint8_t>*, size_t>> open_;
};

// A fresh PC with the named adapter and the in-memory files attached.
struct TestPc {
  explicit TestPc(const std::string& adapter = "svga", int videoMemoryKb = 1024) {
    machine::PcConfig config;
    config.adapter = *machine::FindAdapterProfile(adapter, videoMemoryKb);
    pc = std::make_unique<machine::Pc>(config, host);
    pc->files = &files;
  }
  FakeHost host;
  MemoryFiles files;
  std::unique_ptr<machine::Pc> pc;
};

// Adapters and the modes pictures are shown in by the tests of broken files
// and by the fuzz targets: each palette and colour path of the kit (DAC, EGA
// colours, CGA palettes, Tandy, black and white), a page larger than video
// memory (27 on 512 KB), a mode without pictures (12) and a text mode.
// kOwnChoice: the mode the kit picks for the file itself.
inline constexpr int16_t kOwnChoice = -1;
struct ShowSetup {
  const char* adapter;
  int videoMemoryKb;
  int16_t mode;
};
// clang-format off
inline constexpr ShowSetup kShowSetups[] = {
    {"svga", 1024, 19},        {"svga", 1024, 18},         {"svga", 1024, 13},           {"svga", 1024, 27},
    {"svga", 512, 27},         {"svga", 1024, 24},         {"svga", 1024, 29},           {"svga", 1024, kOwnChoice},
    {"vga", 1024, 17},         {"vga", 1024, 14},          {"mcga", 1024, 19},           {"mcga", 1024, 17},
    {"cga", 1024, 4},          {"cga", 1024, 5},           {"cga", 1024, 6},             {"hercules", 1024, 11},
    {"hercules", 1024, 12},    {"ega", 1024, 16},          {"ega", 1024, 13},            {"ega-mono", 1024, 15},
    {"tandy", 1024, 9},        {"tandy", 1024, 8},         {"tandy", 1024, 10},          {"svga", 1024, 3},
    {"ega", 1024, kOwnChoice}, {"cga", 1024, kOwnChoice},  {"tandy", 1024, kOwnChoice},  {"hercules", 1024, kOwnChoice},
};
// clang-format on

// The named file through the kit in the set-up's mode (the kit being on the
// set-up's adapter with the chipset found). A GIF: GfxShowGif. A PCX:
// GfxPcxHeader and GfxPcxMode, then GfxShowPcx in the set-up's mode or the
// one the kit chose (its automatic mode when it chose none). The show's result.
inline int16_t ShowThroughKit(gfx::Kit& kit, const ShowSetup& setup, const char* name, bool gif) {
  if (gif) {
    kit.GfxSetMode(setup.mode == kOwnChoice ? kit.GfxAutoMode() : setup.mode);
    return kit.GfxShowGif(name, 0);
  }
  uint8_t header[128] = {};
  kit.GfxPcxHeader(name, header);
  const int16_t own = kit.GfxPcxMode(header);
  const int16_t mode = setup.mode == kOwnChoice ? own : setup.mode;
  kit.GfxSetMode(mode > 0 ? mode : kit.GfxAutoMode());
  return kit.GfxShowPcx(name, 0);
}

inline std::vector<uint8_t> Fixture(const std::string& name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixtures' pattern (make_fixtures.py): colour number and palette entry.
inline int PatternIndex(int x, int y, int n) { return (x * 7 + y * 13 + (x * y) % 5) % n; }
inline machine::Rgb PatternColour(int i) { return {uint8_t(i * 3 % 256), uint8_t(255 - i), uint8_t(i * 5 % 256)}; }

inline std::vector<picenc::Rgb> PatternTable(int n) {
  std::vector<picenc::Rgb> t;
  for (int i = 0; i < n; ++i) {
    auto c = PatternColour(i);
    t.push_back({c.r, c.g, c.b});
  }
  return t;
}
inline std::vector<uint8_t> PatternPixels(int w, int h, int n) {
  std::vector<uint8_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(uint8_t(PatternIndex(x, y, n)));
  return p;
}

// PCX run-length data decoded one token at a time: the reference the fast
// decoder is checked against.
inline std::vector<uint8_t> ReferencePcxRle(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] < 0xC0) {
      out.push_back(data[i]);
    } else if (i + 1 < data.size()) {
      out.insert(out.end(), data[i] & 0x3F, data[i + 1]);
      ++i;
    }
  }
  return out;
}

}  // namespace gfxtest
