// What the window host needs of X11 itself when SDL runs on its X11 driver:
// whether a window manager runs (without one nobody makes a window full
// screen on request, so the host sizes it itself), and a window destroyed
// from outside: its DestroyNotify (or under a window manager its
// UnmapNotify alone), and the X errors that requests about it give
// afterwards, which Xlib would otherwise answer by ending the process with
// status 1. Kept apart so that no Xlib macro reaches the host's code.
#pragma once

#include <SDL.h>

namespace frontend::x11 {

// Before SDL starts: installs the X error handler that takes errors about
// the watched window as its end (other errors go on to Xlib's own). SDL
// chains its handler to the one it finds and puts that one back as it
// closes its connections, so errors that arrive only then still come here.
void Prepare();
// Watches the window. False when it is not an X11 window; everything below
// is then a no-op.
bool Watch(SDL_Window* window);
// After the window was destroyed (by SDL, or from outside): waits for the
// errors on their way and takes any later ones about the window as expected.
void Unwatch();

// True when the window is known destroyed: an X error named it, or the
// event (an SDL_SYSWMEVENT) is its DestroyNotify, or its UnmapNotify when it
// no longer exists.
bool Gone();
bool Gone(const SDL_Event& e);

// Whether an EWMH window manager runs on the window's screen.
bool HasWindowManager();

}  // namespace frontend::x11
