// A PC with one in-memory file for the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/support.h"

namespace fuzzsupport {

inline constexpr const char* kName = "C:\\FUZZ.PIC";

struct FuzzPc {
  FuzzPc(const uint8_t* data, size_t size, const char* adapter = "svga") : t(adapter) {
    t.files.files[kName] = std::vector<uint8_t>(data, data + size);
  }
  gfxtest::TestPc t;
};

}  // namespace fuzzsupport
