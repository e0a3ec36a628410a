// The simulated PC: memory, ports, video adapter, keyboard buffer, mouse
// driver and clock, run by a host (a frontend).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "machine/adapter.h"
#include "machine/dos.h"
#include "machine/file_service.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/mouse.h"
#include "machine/ports.h"
#include "machine/regs.h"
#include "machine/video.h"

namespace machine {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

struct PcConfig {
  AdapterProfile adapter = *FindAdapterProfile("svga", 1024);
  bool mouse = true;
  uint32_t startTick = 0;        // the BIOS tick count when the run starts
  uint16_t dosVersion = 0x1606;  // INT 21h AH=30h: major in the low byte (6.22)
};

class Pc {
 public:
  Pc(const PcConfig& config, Host& host);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // The profile is owned here, so every part refers to the same copy.
  const AdapterProfile profile;
  Memory memory;
  Ports ports;
  Video video;
  KeyboardBuffer keyboard;
  MouseDriver mouse;
  Host& host;
  // The DOS version the PC reports (INT 21h AH=30h): major in the low byte.
  const uint16_t dosVersion;
  // DOS over the drives' volumes (mounted by the frontend or a test).
  Dos dos;
  // DOS file services by name: the DOS above.
  FileService* files = nullptr;

  // INT 16h AH=01h: the waiting keystroke, if any; does not wait.
  std::optional<Keystroke> TestKey();
  // INT 16h AH=00h: waits for a keystroke and takes it.
  Keystroke ReadKey();
  // The BIOS tick count at 0040:006Ch, brought up to date from the host's clock.
  uint32_t TickCount();
  // The program found nothing to do in a poll: let the host wait for input.
  void Idle();
  // Waits until the tick count has gone up by n (n <= 0 returns at once).
  void WaitTicks(int n);
  // A service call of the busy program: gives the host its chance to show the screen.
  void Service();
  // Animation frames (see Host): the fine clock, showing a frame, and the
  // wait for the next one (returns when deadline passed or input came).
  uint64_t TimerCounts() { return host.TimerCounts(); }
  void PresentFrame() { host.PresentFrame(*this); }
  void WaitForFrame(uint64_t deadline);

  // Routines that the program installs behind interrupt vectors (such as a
  // critical-error handler) live at addresses in a ROM-like segment; DOS
  // finds them through the vector and calls them.
  using Routine = std::function<void(Regs&)>;
  FarPtr InstallRoutine(Routine routine);
  // Calls the routine at that address; false when none lives there.
  bool CallFar(FarPtr address, Regs& regs);

 private:
  uint32_t startTick_;
  std::vector<Routine> routines_;
};

inline constexpr uint16_t kRoutineSegment = 0xF000;
inline constexpr uint8_t kMouseVector = 0x33;

}  // namespace machine
