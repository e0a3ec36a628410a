/*
 * Answers port reads with status bits that advance with the number of reads, not with time, so a
 * polling loop sees them change. Each status port has its own phase, which moves only when the
 * profile has that kind of adapter.
 */
#include "machine/ports.h"

namespace machine {

uint8_t Ports::In(uint16_t port) {
  switch (port) {
    case kCgaStatusPort: {
      ++cgaReads_;
      if (profile_.monochrome) return 0xFF;  // nothing answers there
      // Two reads in display time, two in retrace.
      uint32_t phase = cgaPhase_++;
      const uint32_t retrace = (phase >> 1) & 1;
      // Set for phases 64 to 127 of each 128.
      const uint32_t vertical = ((phase >> 6) & 1) << 3;
      return uint8_t(retrace | vertical);
    }
    case kMonoStatusPort: {
      ++monoReads_;
      if (!profile_.monochrome) return 0xFF;
      uint32_t phase = monoPhase_++;
      // Changes every 16 reads: phase 16 gives 80h.
      uint8_t sync = profile_.herculesStatus ? uint8_t(((phase >> 4) & 1) << 7) : 0;
      return uint8_t(sync | ((phase >> 1) & 1));
    }
    default:
      ++otherReads_;
      return 0xFF;
  }
}

uint64_t Ports::ReadCount(uint16_t port) const {
  if (port == kCgaStatusPort) return cgaReads_;
  if (port == kMonoStatusPort) return monoReads_;
  return otherReads_;
}

}  // namespace machine
