// Shared pieces of the benchmarks: photo-like test pictures, a PC with the
// pictures as in-memory files, and a reporter that keeps the rates.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tools/picenc/gif_writer.h"
#include "../tools/picenc/pcx_writer.h"
#include "gfx/kit.h"
#include "machine/pc.h"

namespace benchsupport {

// Smooth shapes plus sensor-like noise: short LZW strings, as photographs give.
inline std::vector<uint8_t> PhotoLike(int w, int h, int colours, unsigned seed) {
  // Drawing straight from the generator, with no distribution, makes the noise depend on the seed
  // alone, so a picture is the same on each run.
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0.5 + 0.22 * std::sin(x / 37.0) + 0.18 * std::cos(y / 23.0) + 0.1 * std::sin((x + y) / 51.0);
      v += (int(rng() % 13) - 6) / 255.0;
      // The waves keep v within 0 to 1, but the noise can push it 6/255 beyond: with 256 colours a
      // v of 1.02 gives 261, which the clamp brings back to 255.
      px[size_t(y) * w + x] = uint8_t(std::clamp(int(v * colours), 0, colours - 1));
    }
  return px;
}

// Needs n of at least 2, as the step divides by n - 1. With n = 16, entry 1 has v = 17 and becomes
// {17, 247, 119}.
inline std::vector<picenc::Rgb> Ramp(int n) {
  std::vector<picenc::Rgb> p;
  for (int i = 0; i < n; ++i) {
    const int v = i * 255 / (n - 1);
    p.push_back({uint8_t(v), uint8_t(255 - v / 2), uint8_t((v * 7) & 255)});
  }
  return p;
}

inline std::vector<uint8_t> PhotoGif(int w, int h) {
  picenc::GifFile f;
  f.screenWidth = w, f.screenHeight = h;
  f.globalTable = Ramp(256);
  picenc::GifFrame fr;
  fr.width = w, fr.height = h;
  fr.pixels = PhotoLike(w, h, 256, unsigned(w));
  f.frames.push_back(std::move(fr));
  return picenc::EncodeGif(f);
}

// Holds one open file at a time: handles are ignored, and a second Open replaces the first file
// and its position. Read and Seek need a successful Open before them, and the open entry must stay
// in the map.
class Files : public machine::FileService {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  uint16_t Open(std::string_view name, uint16_t& handle) override {
    auto it = files.find(std::string(name));
    if (it == files.end()) return 2;
    data_ = &it->second;
    pos_ = 0;
    handle = 5;
    return 0;
  }
  uint16_t Read(uint16_t, void* buffer, uint16_t count, uint16_t& got) override {
    // A read near the end is cut short, and one at the end gives 0 bytes with status 0. Seek's
    // clamp keeps pos_ within the file, so the subtraction can't wrap.
    const size_t n = std::min<size_t>(count, data_->size() - pos_);
    std::memcpy(buffer, data_->data() + pos_, n);
    pos_ += n;
    got = uint16_t(n);
    return 0;
  }
  uint16_t Seek(uint16_t, uint8_t whence, int32_t offset, uint32_t& position) override {
    const int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(pos_) : int64_t(data_->size());
    pos_ = size_t(std::clamp<int64_t>(base + offset, 0, int64_t(data_->size())));
    position = uint32_t(pos_);
    return 0;
  }
  uint16_t Close(uint16_t) override { return 0; }

 private:
  const std::vector<uint8_t>* data_ = nullptr;
  size_t pos_ = 0;
};

class Host : public machine::Host {
 public:
  uint32_t Ticks() override { return 0; }
  void Idle(machine::Pc&) override {}
  void Sleep(machine::Pc&, uint32_t) override {}
};

// The PC is given host and files, and the kit is given the PC. Members are destroyed in reverse
// order, so this declaration order lets each outlive its user.
struct BenchPc {
  BenchPc() {
    machine::PcConfig config;
    pc = std::make_unique<machine::Pc>(config, host);
    pc->files = &files;
    kit = std::make_unique<gfx::Kit>(*pc);
    kit->GfxSvgaInit(0);
  }
  Host host;
  Files files;
  std::unique_ptr<machine::Pc> pc;
  std::unique_ptr<gfx::Kit> kit;
};

// Console output plus the items-per-second rate of every run, by name.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Runs without this counter are printed but not kept.
      auto it = r.counters.find("pixels/s");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace benchsupport
