/*
 * Builds the machine's parts around one memory and passes the program's waits to the host. Time
 * comes from host.Ticks(); TickCount turns it into the BIOS count and stores that in the data
 * area, so WaitTicks and WaitForFrame end with it.
 */
#include "machine/pc.h"

#include "machine/bios_data.h"

namespace machine {

// Members are built in the header's order, so profile and memory exist before the parts that refer
// to them.
Pc::Pc(const PcConfig& config, Host& hostRef)
    : profile(config.adapter),
      ports(profile),
      video(memory, profile),
      keyboard(memory),
      mouse(config.mouse),
      host(hostRef),
      dosVersion(config.dosVersion),
      dos(*this),
      startTick_(config.startTick % kTicksPerDay) {
  // The mouse driver's vector points into its code only when it is loaded.
  SetVector(memory, kMouseVector, config.mouse ? FarPtr{0xC800, 0x0010} : FarPtr{});
  dos.Boot();
  files = &dos;
  TickCount();
}

std::optional<Keystroke> Pc::TestKey() {
  Service();
  return keyboard.Peek();
}

Keystroke Pc::ReadKey() {
  for (;;) {
    if (auto key = keyboard.Pop()) return *key;
    Idle();
  }
}

uint32_t Pc::TickCount() {
  // Added in 64 bits, so a large host count cannot overflow before the day's remainder is taken.
  uint64_t now = uint64_t(startTick_) + host.Ticks();
  uint32_t ticks = uint32_t(now % kTicksPerDay);
  memory.Write32(bda::kSegment, bda::kTimerTicks, ticks);
  return ticks;
}

void Pc::Idle() { host.Idle(*this); }

void Pc::WaitTicks(int n) {
  if (n <= 0) return;
  uint32_t target = host.Ticks() + uint32_t(n);
  while (host.Ticks() < target) host.Sleep(*this, target);
  TickCount();
}

void Pc::Service() { host.Busy(*this); }

void Pc::WaitForFrame(uint64_t deadline) {
  host.WaitForFrame(*this, deadline);
  TickCount();
}

FarPtr Pc::InstallRoutine(Routine routine) {
  routines_.push_back(std::move(routine));
  // The size after the push gives the first routine F000:0010 and the second F000:0020.
  return FarPtr{kRoutineSegment, uint16_t(routines_.size() * 16)};
}

bool Pc::CallFar(FarPtr address, Regs& regs) {
  if (address.segment != kRoutineSegment || address.offset % 16 != 0) return false;
  // Counts from 1: offset 0020h gives 2, which is routines_[1].
  size_t index = address.offset / 16;
  if (index == 0 || index > routines_.size()) return false;
  routines_[index - 1](regs);
  return true;
}

}  // namespace machine
