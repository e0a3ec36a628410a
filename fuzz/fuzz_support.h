// Set-ups shared by the fuzz targets. Building a PC for every input would cost
// far more than decoding it, so each target keeps one PC and kit per adapter
// for the whole process and resets only what a run changes: the file's bytes
// and the video mode (set afresh by every run). libFuzzer calls the target
// from one thread, so these process-wide rigs are never shared between runs
// in progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/kit.h"
#include "gfx/support.h"

namespace fuzzsupport {

inline constexpr const char* kName = "C:\\FUZZ.PIC";

// One PC with an in-memory file service and its kit, SVGA chipset found.
struct KitRig {
  KitRig(const std::string& adapter, int videoMemoryKb) : t(adapter, videoMemoryKb), kit(*t.pc) {
    kit.GfxSvgaInit(0);
  }
  // The input becomes the file's contents (the vector keeps its capacity).
  void Load(const uint8_t* data, size_t size) { t.files.files[kName].assign(data, data + size); }
  // Every file the kit opened must be closed again.
  void CheckClosed() const {
    if (t.files.openHandles != 0) {
      std::fprintf(stderr, "the kit left %d file handles open\n", t.files.openHandles);
      std::abort();
    }
  }
  gfxtest::TestPc t;
  gfx::Kit kit;
};

// The rig of an adapter, built on first use.
inline KitRig& RigFor(const std::string& adapter, int videoMemoryKb = 1024) {
  static std::map<std::pair<std::string, int>, std::unique_ptr<KitRig>> rigs;
  auto& rig = rigs[{adapter, videoMemoryKb}];
  if (!rig) rig = std::make_unique<KitRig>(adapter, videoMemoryKb);
  return *rig;
}

// Adapters and the modes shown on them: each palette and colour path of the
// kit (DAC, EGA colours, CGA palettes, Tandy, black and white), a page larger
// than video memory (27 on 512 KB), a mode without pictures (12) and a text
// mode. Mode kOwnChoice: the mode the kit picks for the file itself.
inline constexpr int16_t kOwnChoice = -1;
struct Setup {
  const char* adapter;
  int videoMemoryKb;
  int16_t mode;
};
inline constexpr Setup kSetups[] = {
    {"svga", 1024, 19},       {"svga", 1024, 18},   {"svga", 1024, 13},    {"svga", 1024, 27},
    {"svga", 512, 27},        {"svga", 1024, 24},   {"svga", 1024, 29},    {"svga", 1024, kOwnChoice},
    {"vga", 1024, 17},        {"vga", 1024, 14},    {"mcga", 1024, 19},    {"mcga", 1024, 17},
    {"cga", 1024, 4},         {"cga", 1024, 5},     {"cga", 1024, 6},      {"hercules", 1024, 11},
    {"hercules", 1024, 12},   {"ega", 1024, 16},    {"ega", 1024, 13},     {"ega-mono", 1024, 15},
    {"tandy", 1024, 9},       {"tandy", 1024, 8},   {"tandy", 1024, 10},   {"svga", 1024, 3},
    {"ega", 1024, kOwnChoice}, {"cga", 1024, kOwnChoice}, {"tandy", 1024, kOwnChoice},
    {"hercules", 1024, kOwnChoice},
};

// The set-up chosen by the input's last byte: the first byte of a picture is
// its signature, the last one is free (a GIF's trailer, the end of a PCX
// palette) and mutations change it as easily as any other.
inline const Setup& SetupFor(const uint8_t* data, size_t size) {
  const size_t n = sizeof kSetups / sizeof kSetups[0];
  return kSetups[size ? data[size - 1] % n : 0];
}

}  // namespace fuzzsupport
