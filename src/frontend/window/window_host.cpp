#include "frontend/window/window_host.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "frontend/common/cp437.h"
#include "frontend/common/keys.h"
#include "frontend/common/scale.h"
#include "frontend/window/x11_window.h"

namespace frontend {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kBusyInterval = std::chrono::milliseconds(30);
constexpr int kPendingInputWaitMs = 10;  // the longest wait while mouse states queue for the PC

// The PC's scan code (set 1) of a key by its USB position; 0 for keys the
// PC keyboard lacks. The grey keys give their keypad twins' codes, as the
// BIOS's buffer words show them.
uint8_t PcScan(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return LetterScan(char('a' + (s - SDL_SCANCODE_A)));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return uint8_t(0x02 + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return uint8_t(0x3B + (s - SDL_SCANCODE_F1));
  // clang-format off
  switch (s) {
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return 0x53;
    default: return 0;
  }
  // clang-format on
}

bool IsKeypad(SDL_Scancode s) { return s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_PERIOD; }

uint16_t ButtonBit(uint8_t sdlButton) {
  // clang-format off
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return machine::kButtonLeft;
    case SDL_BUTTON_RIGHT: return machine::kButtonRight;
    case SDL_BUTTON_MIDDLE: return machine::kButtonMiddle;
    default: return 0;
  }
  // clang-format on
}

SDL_Rect Rect(const Box& b) { return {b.x, b.y, b.width, b.height}; }

}  // namespace

WindowHost::WindowHost(Font font) : font_(std::move(font)), lastPresent_(Clock::now()) {}

WindowHost::~WindowHost() {
  scratch_.reset();
  if (x11::Gone()) {
    // Destroyed from outside: SDL would hide it first and wait for ever for
    // its unmapping, in SDL_DestroyWindow as in SDL_Quit. The process ends
    // without them; the X server lets go of what the connection held.
    x11::Unwatch();
    (void)window_.release();
    video_.Abandon();
    return;
  }
  window_.reset();
  // Errors about the window still on their way are taken as expected; SDL
  // quits as video_ goes.
  x11::Unwatch();
}

bool WindowHost::Start(std::string& error) {
  // The window's own framebuffer (X11 shared memory and the like), not a 3D
  // renderer behind it: the host scales itself and updates only what changed.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  x11::Prepare();
  // Only video: other subsystems would make the event wait poll.
  if (!video_.Start()) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_Rect room{0, 0, 1280, 960};
  if (SDL_GetDisplayUsableBounds(0, &room) != 0) room = {0, 0, 1280, 960};
  int width, height;
  StartSize(room.w, room.h, width, height);
  window_.reset(SDL_CreateWindow("picbrowse", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_RESIZABLE));
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  x11::Watch(window_.get());
  SDL_SetWindowMinimumSize(window_.get(), 320, 240);
  // The driver draws its own pointer on the text screen.
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return true;
}

uint64_t WindowHost::NowMs() const { return clock_.Counts() * 1000 / machine::kTimerCountsPerSecond; }

void WindowHost::Present(machine::Pc& pc) {
  if (!window_) return;
  lastPresent_ = Clock::now();
  const uint64_t ms = NowMs();
  Damage damage;
  auto& video = pc.video;
  if (video.InTextMode()) {
    // Text is drawn again cell by cell where it looks different.
    TextView view = ViewOf(pc, ms);
    damage = RenderText(view, font_, frame_, textShown_ ? &view_ : nullptr);
    view_ = std::move(view);
    textShown_ = true;
  } else {
    if (textShown_ || video.ModeVersion() != modeVersion_ || video.GraphicsVersion() != graphicsVersion_) {
      RenderGraphics(video, MonitorOf(pc.profile), frame_);
      damage = {0, 0, frame_.width, frame_.height};
    }
    textShown_ = false;
  }
  modeVersion_ = video.ModeVersion();
  graphicsVersion_ = video.GraphicsVersion();
  Show(damage);
}

void WindowHost::Show(const Damage& damage) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface || frame_.width <= 0 || frame_.height <= 0) return;
  const Box box = FitImage(frame_.width, frame_.height, surface->w, surface->h);
  const bool whole = redraw_ || box != box_;
  if (!whole && damage.Empty()) return;
  // Only the window pixels that show the changed part are drawn and sent.
  const Box rect = whole ? box : WindowPixelsOf(box, frame_.width, frame_.height, damage);
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (rect.width > 0 && rect.height > 0) {
    SDL_Rect r = Rect(rect);
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 && !SDL_MUSTLOCK(surface)) {
      ScaleInto(frame_, box, rect, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
    } else {
      // Another pixel format: scaled in the image's format, then converted.
      if (!scratch_ || scratch_->w != surface->w || scratch_->h != surface->h) {
        scratch_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888));
        if (!scratch_) return;
      }
      ScaleInto(frame_, box, rect, static_cast<uint32_t*>(scratch_->pixels), scratch_->pitch / 4);
      SDL_Rect to = r;
      SDL_BlitSurface(scratch_.get(), &r, surface, &to);
    }
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_.get());
  } else {
    SDL_Rect r = Rect(rect);
    SDL_UpdateWindowSurfaceRects(window_.get(), &r, 1);
  }
  box_ = box;
  redraw_ = false;
}

void WindowHost::DriverUnits(const machine::Pc& pc, int x, int y, int& ux, int& uy) const {
  const int w = frame_.width > 0 ? frame_.width : 720, h = frame_.height > 0 ? frame_.height : 400;
  const int px = box_.width > 0 ? std::clamp((x - box_.x) * w / box_.width, 0, w - 1) : 0;
  const int py = box_.height > 0 ? std::clamp((y - box_.y) * h / box_.height, 0, h - 1) : 0;
  // Text screens count 640 x 200 driver units; graphics modes their pixels,
  // the 320-wide ones doubled across, as the driver does.
  ux = px, uy = py;
  if (pc.video.InTextMode()) ux = px * 640 / w, uy = py * 200 / h;
  else if (w <= 320) ux = px * 2;
}

void WindowHost::Key(const SDL_KeyboardEvent& k) {
  const SDL_Keymod mod = SDL_Keymod(k.keysym.mod);
  const SDL_Scancode code = k.keysym.scancode;
  if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
    ToggleFullScreen();
    return;
  }
  // Num Lock makes the keypad type digits: they come as text.
  if (IsKeypad(code) && (mod & KMOD_NUM) && code != SDL_SCANCODE_KP_ENTER) return;
  const uint8_t scan = PcScan(code);
  if (!scan) return;
  // Right Alt stays AltGr for the layout's characters.
  ShiftState s{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_LALT) != 0, (mod & KMOD_CAPS) != 0};
  auto key = BiosKeystroke(scan, s);
  if (!key) return;
  // A character without Ctrl or Alt comes as text input, in the layout's own character.
  if (!s.ctrl && !s.alt && key->character >= 32) return;
  input_.Key(*key);
}

void WindowHost::ToggleFullScreen() {
  const bool full = fullByHand_ || (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN);
  if (!full) {
    // Without a window manager nobody acts on SDL's request for full screen
    // (and SDL takes the display's size for the window's all the same): the
    // window covers its display by its own size and place instead.
    fullByHand_ = !x11::HasWindowManager();
    SDL_Rect display;
    if (fullByHand_ && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &display) == 0) {
      SDL_GetWindowPosition(window_.get(), &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_.get(), &windowed_.w, &windowed_.h);
      SDL_SetWindowPosition(window_.get(), display.x, display.y);
      SDL_SetWindowSize(window_.get(), display.w, display.h);
    } else {
      fullByHand_ = false;
      SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
  } else {
    // The window's own size and place come back (the window manager's
    // business where there is one).
    if (fullByHand_) {
      SDL_SetWindowSize(window_.get(), windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_.get(), windowed_.x, windowed_.y);
      fullByHand_ = false;
    } else {
      SDL_SetWindowFullscreen(window_.get(), 0);
    }
  }
  redraw_ = true;
}

void WindowHost::Handle(machine::Pc& pc, const SDL_Event& e) {
  if (x11::Gone(e)) throw HostExit{0};
  switch (e.type) {
    case SDL_QUIT:
      throw HostExit{0};
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw HostExit{0};
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED)
        redraw_ = true;
      break;
    case SDL_KEYDOWN:
      Key(e.key);
      break;
    case SDL_TEXTINPUT: {
      if (SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) break;  // the keystroke came with the key
      const std::string_view text = e.text.text;
      for (size_t i = 0; i < text.size();)
        if (auto c = UnicodeToCp437(NextUtf8(text, i)); c && *c >= 32) input_.Key(KeyForCharacter(*c));
      break;
    }
    case SDL_MOUSEMOTION: {
      int x, y;
      DriverUnits(pc, e.motion.x, e.motion.y, x, y);
      input_.Move(x, y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int x, y;
      DriverUnits(pc, e.button.x, e.button.y, x, y);
      const uint16_t bit = ButtonBit(e.button.button);
      if (e.type == SDL_MOUSEBUTTONDOWN) input_.Press(bit, x, y);
      else input_.Release(bit, x, y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      // The wheel as the shared rule turns it into keys: positive towards the user.
      const int away = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (away) input_.Wheel(-away, pc);
      break;
    }
    default:
      break;
  }
}

void WindowHost::WaitEvents(machine::Pc& pc, int timeoutMs) {
  const uint64_t start = NowMs();
  SDL_Event e;
  for (;;) {
    int wait = timeoutMs;
    if (timeoutMs > 0) wait = int(std::max<int64_t>(0, int64_t(start) + timeoutMs - int64_t(NowMs())));
    // Queued mouse states reach the program over its next polls.
    const bool mouse = input_.MouseWaiting();
    if (mouse) wait = wait < 0 ? kPendingInputWaitMs : std::min(wait, kPendingInputWaitMs);
    // A mouse state handed over in this tick gets one more poll in a later
    // tick: the pickers count a press as a new click only once a poll found
    // the button up at a later tick than the click before, so a release
    // taken in the same tick as its press (a tap) must be seen again after it.
    const bool nextTick = mouseTickPending_;
    if (nextTick) {
      const int untilTick = clock_.MillisecondsUntil(mouseTick_ + 1);
      wait = wait < 0 ? untilTick : std::min(wait, untilTick);
    }
    // The blink goes on while the program waits, drawn here: the program's
    // screen stays as it is until input comes.
    const int blink = textShown_ ? MsToNextBlink(view_, NowMs()) : -1;
    const bool untilBlink = blink >= 0 && (wait < 0 || blink < wait);
    if (untilBlink) wait = blink;
    if (wait < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, wait)) {
      Handle(pc, e);
      while (SDL_PollEvent(&e)) Handle(pc, e);
      break;
    }
    if (untilBlink) Show(RenderBlinkPhases(view_, font_, frame_, NowMs()));
    if (!untilBlink || mouse || nextTick || x11::Gone()) break;
  }
  if (x11::Gone()) throw HostExit{0};
  // The program polls next in a later tick than the last mouse state.
  if (mouseTickPending_ && Ticks() > mouseTick_) mouseTickPending_ = false;
  Deliver(pc);
  if (redraw_) Present(pc);
}

bool WindowHost::Deliver(machine::Pc& pc) {
  const bool mouseState = input_.Deliver(pc);
  if (mouseState) mouseTick_ = Ticks(), mouseTickPending_ = true;
  return mouseState;
}

bool WindowHost::HoldFrame(const machine::Pc& pc) const {
  return Clock::now() - lastPresent_ < kLongestHeldFrame && input_.KeysWaiting(pc);
}

void WindowHost::Idle(machine::Pc& pc) {
  input_.NoteIdle(pc);
  const bool mouseState = Deliver(pc);
  if (HoldFrame(pc)) {
    WaitEvents(pc, 0);
    return;
  }
  Present(pc);
  // Nothing to do until input comes; a mouse state just handed over is the
  // program's to read first (the next may be a while coming, or never).
  WaitEvents(pc, mouseState ? 0 : -1);
}

void WindowHost::Sleep(machine::Pc& pc, uint32_t untilTick) {
  if (!HoldFrame(pc)) Present(pc);
  const int ms = clock_.MillisecondsUntil(untilTick);
  if (ms <= 0) return;
  WaitEvents(pc, std::min(ms, 100));
}

void WindowHost::WaitForFrame(machine::Pc& pc, uint64_t deadline) {
  input_.NoteIdle(pc);
  Present(pc);
  WaitEvents(pc, clock_.MillisecondsUntilCount(deadline));
}

void WindowHost::Busy(machine::Pc& pc) {
  const auto now = Clock::now();
  if (now - lastPresent_ < kBusyInterval) return;
  // A busy program still hears the window: its keys, Ctrl+C, a close.
  WaitEvents(pc, 0);
  if (!HoldFrame(pc)) Present(pc);
  else lastPresent_ = now;
}

int RunInWindow(const RunSpec& run) {
  std::string error;
  auto font = LoadFont(error);
  if (!font) {
    std::fprintf(stderr, "picbrowse: %s\n", error.c_str());
    return 2;
  }
  WindowHost host(std::move(*font));
  if (!host.Start(error)) {
    std::fprintf(stderr, "picbrowse: %s\n", error.c_str());
    return 2;
  }
  return RunOnHost(host, run, std::cerr);
}

}  // namespace frontend
