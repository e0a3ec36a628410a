// I/O ports the program reads, and the CPU's interrupt flag.
#pragma once

#include <cstdint>

#include "machine/adapter.h"

namespace machine {

inline constexpr uint16_t kCgaStatusPort = 0x3DA;
inline constexpr uint16_t kMonoStatusPort = 0x3BA;

class Ports {
 public:
  explicit Ports(const AdapterProfile& profile) : profile_(profile) {}

  // Reads a port. 3DAh: bit 0 is the display-enable/retrace bit, which goes
  // through its cycle as the port is polled; bit 3 the vertical retrace.
  // 3BAh: on a Hercules card bit 7 follows the vertical sync and so changes
  // between reads; on other monochrome adapters it stays put.
  uint8_t In(uint16_t port);

  uint64_t ReadCount(uint16_t port) const;

  // CLI and STI. The PC has no interrupts that could fire in between, but the
  // count lets tests see that a retrace-synchronised access masked them.
  void DisableInterrupts() {
    interruptsEnabled_ = false;
    ++cliCount_;
  }
  void EnableInterrupts() { interruptsEnabled_ = true; }
  bool InterruptsEnabled() const { return interruptsEnabled_; }
  uint64_t CliCount() const { return cliCount_; }

 private:
  const AdapterProfile& profile_;
  uint32_t cgaPhase_ = 0;
  uint32_t monoPhase_ = 0;
  uint64_t cgaReads_ = 0;
  uint64_t monoReads_ = 0;
  uint64_t otherReads_ = 0;
  bool interruptsEnabled_ = true;
  uint64_t cliCount_ = 0;
};

}  // namespace machine
