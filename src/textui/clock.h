// The BIOS tick count as the pickers read it: the low word at 0040:006Ch.
#pragma once

#include <cstdint>

#include "machine/bios_data.h"
#include "machine/pc.h"

namespace textui {

inline uint16_t TickCount(machine::Pc& pc) {
  pc.TickCount();
  return pc.memory.Read16(machine::bda::kSegment, machine::bda::kTimerTicks);
}

}  // namespace textui
