#include "frontend/window/x11_window.h"

#include <SDL_syswm.h>

namespace frontend::x11 {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's error handler is one for the process, so the state is too.
Display* display = nullptr;
Window window = 0;
bool gone = false;
XErrorHandler previous = nullptr;

// On any connection: SDL wakes its event wait through a second one.
int OnError(Display* d, XErrorEvent* error) {
  if (window && (gone || error->resourceid == window)) {
    gone = true;
    return 0;
  }
  return previous ? previous(d, error) : 0;
}
#endif

}  // namespace

void Prepare() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!previous) previous = XSetErrorHandler(OnError);
#endif
}

bool Watch(SDL_Window* sdlWindow) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  window = info.info.x11.window;
  gone = false;
  // DestroyNotify comes through SDL's event queue.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
#else
  (void)sdlWindow;
  return false;
#endif
}

void Unwatch() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!display) return;
  // The handler stays: requests about the window that SDL's connections
  // still have on their way fail when they arrive, up to their closing.
  gone = true;
  XSync(display, False);
  display = nullptr;
#endif
}

bool Gone() {
#if defined(SDL_VIDEO_DRIVER_X11)
  return window && gone;
#else
  return false;
#endif
}

bool Gone(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (display && e.type == SDL_SYSWMEVENT && e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == window) gone = true;
    // Under a window manager a destroyed window may come with its
    // UnmapNotify alone: whether it still exists asks the server (an error
    // reaches the handler above).
    XWindowAttributes attributes;
    if (x.type == UnmapNotify && x.xunmap.window == window && !XGetWindowAttributes(display, window, &attributes))
      gone = true;
  }
  return Gone();
#else
  (void)e;
  return false;
#endif
}

bool HasWindowManager() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!display) return true;
  // An EWMH window manager names its check window on the root window.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool found = status == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return found;
#else
  return true;
#endif
}

}  // namespace frontend::x11
