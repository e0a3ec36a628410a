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
#include <iterator>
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
  KitRig(const std::string& adapter, int videoMemoryKb) : t(adapter, videoMemoryKb), kit(*t.pc) { kit.GfxSvgaInit(0); }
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

// The set-up (adapter and mode, gfx/support.h) that the input's last byte
// picks: the first byte of a picture is its signature, the last one is free
// (a GIF's trailer, the end of a PCX palette) and mutations change it as
// easily as any other.
inline const gfxtest::ShowSetup& SetupFor(const uint8_t* data, size_t size) {
  const size_t n = std::size(gfxtest::kShowSetups);
  return gfxtest::kShowSetups[size ? data[size - 1] % n : 0];
}

}  // namespace fuzzsupport
