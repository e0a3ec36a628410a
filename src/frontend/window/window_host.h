// The window frontend: the simulated PC in a desktop window (SDL2), its
// screen drawn as the monitor showed it, keys by scan code into the BIOS
// buffer, the mouse into the driver.
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "frontend/common/fit.h"
#include "frontend/common/font.h"
#include "frontend/common/input_queue.h"
#include "frontend/common/run_on_host.h"
#include "frontend/common/screen_image.h"
#include "frontend/window/run_in_window.h"
#include "machine/host.h"
#include "machine/pc.h"

namespace frontend {

// SDL's video subsystem while its owner lives: quit once, and only after it
// was started.
class SdlVideo {
 public:
  SdlVideo() = default;
  ~SdlVideo() {
    if (started_) SDL_Quit();
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // False with SDL_GetError() telling why.
  bool Start() {
    if (!started_) started_ = SDL_Init(SDL_INIT_VIDEO) == 0;
    return started_;
  }
  // Leaves SDL as it is, for a process that ends without quitting it.
  void Abandon() { started_ = false; }

 private:
  bool started_ = false;
};

struct SdlWindowDestroy {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct SdlSurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDestroy>;
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SdlSurfaceFree>;

class WindowHost : public machine::Host {
 public:
  explicit WindowHost(Font font);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Opens the window; false with a one-line reason.
  bool Start(std::string& error);

  uint32_t Ticks() override { return clock_.Ticks(); }
  uint64_t TimerCounts() override { return clock_.Counts(); }
  void Idle(machine::Pc& pc) override;
  void Sleep(machine::Pc& pc, uint32_t untilTick) override;
  void Busy(machine::Pc& pc) override;
  void PresentFrame(machine::Pc& pc) override { Present(pc); }
  void WaitForFrame(machine::Pc& pc, uint64_t deadline) override;

  // Draws what changed on the screen since the last time.
  void Present(machine::Pc& pc);

 private:
  uint64_t NowMs() const;
  // Scales the damaged part of frame_ into the window and sends only that
  // (all of it after a resize or an expose).
  void Show(const Damage& damage);
  // Blocks up to timeoutMs (-1: until an event, 0: not at all) for events,
  // then handles all that are there and hands input to the PC. Blink phases
  // that come meanwhile are drawn without returning to the program.
  void WaitEvents(machine::Pc& pc, int timeoutMs);
  void Handle(machine::Pc& pc, const SDL_Event& e);
  void Key(const SDL_KeyboardEvent& k);
  // Alt+Enter: full screen, or the window as it was before.
  void ToggleFullScreen();
  // The window's pixel as driver units.
  void DriverUnits(const machine::Pc& pc, int x, int y, int& ux, int& uy) const;
  // Hands the queued input to the PC (InputQueue::Deliver), noting the tick
  // of a mouse state handed over.
  bool Deliver(machine::Pc& pc);
  // Typeahead: input already waits, so a frame now would be out of date at once.
  bool HoldFrame(const machine::Pc& pc) const;

  Font font_;
  SdlVideo video_;  // declared before the window: quit after it is destroyed
  SdlWindowPtr window_;
  TickClock clock_;
  std::chrono::steady_clock::time_point lastPresent_;
  InputQueue input_;
  Image frame_;    // what the window shows, at scale 1
  TextView view_;  // the text view that frame_ shows
  bool textShown_ = false;
  uint64_t modeVersion_ = ~uint64_t(0), graphicsVersion_ = ~uint64_t(0);
  SdlSurfacePtr scratch_;  // the scaled image, for windows of another pixel format
  Box box_;
  bool redraw_ = true;             // the whole window, letterbox included
  bool fullByHand_ = false;        // full screen made by sizing the window (no window manager)
  SDL_Rect windowed_{};            // the window's place and size before full screen
  uint32_t mouseTick_ = 0;         // the tick in which the last mouse state went to the driver
  bool mouseTickPending_ = false;  // ... and the program has not polled in a later tick yet
};

}  // namespace frontend
